/*
 * Turns the file check's jobs into pool tasks once the downloads are known, or must be assumed, to
 * fit on the disk. execute() asks hasRoom() first; a refusal posts an error task in place of the
 * jobs. Otherwise post() hands out the work and empties the job list, so a second run would find
 * nothing to post.
 */
#include "updater/tasks/start_file_jobs_task.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/log.h"
#include "updater/tasks/disk_space_check.h"
#include "updater/tasks/file_functions.h"

namespace updater::tasks {

bool StartFileJobsTask::execute() {
    if (!hasRoom())
        return false;
    post();
    listener_.reset();
    return true;
}

void StartFileJobsTask::post() {
    for (states::FileJob& job : jobs_) {
        // A file is downloaded or removed, never both: the check asks for a download only
        // of a file that is to stay.
        if (job.needsRemove)
            api->pool.post(api->factory.makeRemoveFileTask(job.folder, job.filename));
        if (job.needsDownload) {
            // The job is moved from here, so the removal above has to read its folder and filename
            // first.
            auto task = api->factory.makeSuperDownloadFileTask(std::move(job), listener_);
            // Attached before the post, because a worker may run the task as soon as the pool has
            // it.
            task->addOnFailure(api->factory.makeErrorTask(kUpdateError));
            api->pool.post(task);
        }
    }
    jobs_.clear();
}

bool StartFileJobsTask::hasRoom() const {
    const std::optional<std::uint64_t> needed = diskSpaceNeeded(jobs_);
    if (!needed) {
        LOG_INFO << "a download's size is unknown, the free disk space is not checked";
        return true;
    }
    if (*needed == 0)
        return true;
    // Every job names the folder the file check looked at.
    const std::filesystem::path& folder = jobs_.front().folder;
    std::uint64_t free = 0;
    if (!api->services().freeSpace(folder, free)) {
        LOG_WARNING << "the free disk space is unknown, downloading without the check: "
                    << pathToLogText(folder);
        return true;
    }
    // An exact fit passes: with 500 bytes needed, 500 free goes ahead and 499 is refused.
    if (free >= *needed)
        return true;
    const std::string text = notEnoughDiskSpaceText(*needed, free);
    LOG_ERROR << text << " (" << *needed << " bytes needed, " << free << " free)";
    api->pool.post(api->factory.makeErrorTask(text));
    return false;
}

}  // namespace updater::tasks
