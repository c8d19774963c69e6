#pragma once
// Creates the updater's tasks, each bound to the UpdaterApi that owns the factory. The
// factory is a member of that api, so its pointer is good for the factory's whole life; the
// tasks it makes rely on UpdaterApiChild's guarantee.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tasks/task_base.h"
#include "updater/states/file_job.h"

class CURLListener;

namespace updater {

class UpdaterApi;

class TaskFactory {
public:
    explicit TaskFactory(UpdaterApi* api) : api_(api) {}

    TaskBase::Ptr makeCheckFilesTask(const std::filesystem::path& folder,
                                     states::FileJobSink sink) const;
    TaskBase::Ptr makeCheckServerSpeedTask(const std::string& server,
                                           std::chrono::steady_clock::time_point deadline) const;
    TaskBase::Ptr makeCheckWorkingFolderTask(const std::string& key, std::int32_t priority,
                                             const std::filesystem::path& folder,
                                             const std::filesystem::path& libFolder) const;
    TaskBase::Ptr makeErrorTask(const std::string& message) const;
    TaskBase::Ptr makeRemoveFileTask(const std::filesystem::path& folder,
                                     const std::string& filename) const;
    TaskBase::Ptr makeSelectBestUpdateServer() const;
    TaskBase::Ptr makeSuperDownloadFileTask(states::FileJob job,
                                            std::shared_ptr<CURLListener> listener) const;
    TaskBase::Ptr makeUpdateServersTestTask() const;

private:
    UpdaterApi* api_;
};

// Chains tasks so that each runs only when the one before it succeeded.
class TaskSequence {
public:
    void append(TaskBase::Ptr task);
    TaskBase::Ptr first() const { return first_; }

private:
    TaskBase::Ptr first_;
    TaskBase::Ptr last_;
};

}  // namespace updater
