#include "updater/updater_api.h"

#include <utility>

#include "app/log.h"
#include "updater/tasks/disk_space_check.h"
#include "updater/tasks/file_functions.h"

namespace updater {
namespace {

constexpr const char* kUpdateError =
    "Failed to update files, please check folder permissions and internet connection";

}  // namespace

UpdaterApi::UpdaterApi(UpdaterSettings settings, Services services)
    : settings_(std::move(settings)),
      services_(std::move(services)),
      pool(2, "Updater Thread Pool") {
    pool.setTrackTasks(true);
    // A task that threw ends the run like a failed update.
    pool.setTaskExceptionHandler([this] { pool.post(factory.makeErrorTask(kUpdateError)); });
}

void UpdaterApi::checkFiles(const std::filesystem::path& folder) {
    auto task = factory.makeCheckFilesTask(folder);
    task->addOnFailure(factory.makeErrorTask(kUpdateError));
    pool.post(task);
}

void UpdaterApi::updateFiles(TaskBase::Ptr extraOnFailure,
                             const std::shared_ptr<CURLListener>& listener) {
    // The disk is asked on a worker: this may run inside the model's notification, and a
    // network drive can be slow to answer.
    auto start = std::make_shared<tasks::StartFileJobsTask>(this, updateState.takeFileJobs(),
                                                            extraOnFailure, listener);
    start->addOnFailure(std::move(extraOnFailure));
    pool.post(start);
}

void UpdaterApi::postFileJobs(std::vector<states::FileJob> jobs,
                              const TaskBase::Ptr& extraOnFailure,
                              const std::shared_ptr<CURLListener>& listener) {
    for (states::FileJob& job : jobs) {
        // A file is downloaded or removed, never both: the check asks for a download only
        // of a file that is to stay.
        if (job.needsRemove)
            pool.post(factory.makeRemoveFileTask(job.folder, job.filename));
        if (job.needsDownload) {
            auto task = factory.makeSuperDownloadFileTask(std::move(job), listener);
            task->addOnFailure(factory.makeErrorTask(kUpdateError));
            task->addOnFailure(extraOnFailure);
            pool.post(task);
        }
    }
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
