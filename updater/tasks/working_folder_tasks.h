#pragma once
// Probing a candidate installation folder.

#include <cstdint>
#include <filesystem>
#include <string>

#include "tasks/task_base.h"
#include "updater/updater_api.h"

namespace updater::tasks {

// Whether a test file can be written into folder and some non-empty regular file under it
// read (anything else, such as a FIFO, is never opened).
// The test file has a random name of its own (".brumewell-probe-*.tmp") and is created only
// where nothing has that name; it is removed again, and nothing else is touched.
void probeFolder(const std::filesystem::path& folder, bool& writable, bool& readable);

// Records one candidate folder in the update state.
class CheckWorkingFolderTask final : public TaskBase, public UpdaterApiChild {
public:
    CheckWorkingFolderTask(UpdaterApi* api, std::string key, std::int32_t priority,
                           std::filesystem::path folder, std::filesystem::path libFolder)
        : UpdaterApiChild(api),
          key_(std::move(key)),
          priority_(priority),
          folder_(std::move(folder)),
          libFolder_(std::move(libFolder)) {}
    bool execute() override;

private:
    std::string key_;
    std::int32_t priority_;
    std::filesystem::path folder_;
    std::filesystem::path libFolder_;
};

}  // namespace updater::tasks
