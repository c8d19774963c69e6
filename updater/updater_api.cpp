#include "updater/updater_api.h"

#include <utility>

#include "app/log.h"
#include "updater/tasks/file_functions.h"

namespace updater {

UpdaterApi::UpdaterApi(UpdaterSettings settings, Services services)
    : settings_(std::move(settings)),
      services_(std::move(services)),
      pool(2, "Updater Thread Pool") {
    pool.setTrackTasks(true);
    // A task that threw ends the run like a failed update.
    pool.setTaskExceptionHandler([this] { pool.post(factory.makeErrorTask(kUpdateError)); });
}

void UpdaterApi::checkFiles(const std::filesystem::path& folder, states::FileJobSink sink) {
    auto task = factory.makeCheckFilesTask(folder, std::move(sink));
    task->addOnFailure(factory.makeErrorTask(kUpdateError));
    pool.post(task);
}

bool UpdaterApi::lockInstallFolder(const std::filesystem::path& folder) {
    if (folder.empty())
        return true;  // nothing valid was chosen; the run reports that itself
    switch (folderLock_.tryLock(folder)) {
        case platform::FolderLock::Result::kLocked:
            return true;
        case platform::FolderLock::Result::kHeldElsewhere:
            LOG_WARNING << "another updater is working on this folder, this one ends: "
                        << tasks::pathToLogText(folder);
            return false;
        case platform::FolderLock::Result::kUnavailable:
            break;
    }
    LOG_WARNING << "no lock file in the installation folder, going on without it: "
                << tasks::pathToLogText(folder);
    return true;
}

}  // namespace updater
