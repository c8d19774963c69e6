#pragma once
// Deletes, at start-up, the files that an earlier run could not delete and marked with a
// suffix (".remove"), in a folder and all its subfolders. Folders are never deleted.

#include <filesystem>
#include <string>

#include "tasks/task_base.h"

class RemoveOldFilesTask final : public TaskBase {
public:
    RemoveOldFilesTask(std::filesystem::path folder, std::string suffix)
        : folder_(std::move(folder)), suffix_(std::move(suffix)) {}

    bool execute() override;
    void removeFiles(const std::filesystem::path& dir);

private:
    std::filesystem::path folder_;
    std::string suffix_;
};
