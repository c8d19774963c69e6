#include "updater/updater_api.h"

#include <system_error>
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

std::filesystem::path UpdaterApi::heldInstallFolder() {
    const std::filesystem::path selected = updateState.getSelectedPath();
    std::lock_guard<std::mutex> guard(heldLock_);
    if (held_.held() && heldFor_ == selected)
        return held_.path();
    std::error_code error;
    if (selected.empty() || !std::filesystem::is_directory(selected, error))
        return selected;  // a first run makes it later
    if (!held_.hold(selected)) {
        LOG_WARNING << "the installation folder cannot be held open, named instead: "
                    << tasks::pathToLogText(selected);
        heldFor_.clear();
        return selected;
    }
    heldFor_ = selected;
    // Paths in later lines name the folder by what holds it.
    LOG_INFO << "the installation folder " << tasks::pathToLogText(selected) << " is held as "
             << tasks::pathToLogText(held_.path());
    return held_.path();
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
