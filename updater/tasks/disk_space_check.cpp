#include "updater/tasks/disk_space_check.h"

#include <filesystem>
#include <limits>
#include <utility>

#include "app/log.h"
#include "updater/tasks/file_functions.h"

namespace updater::tasks {
namespace {

constexpr std::uint64_t kMegabyte = 1ull << 20;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

std::optional<std::uint64_t> diskSpaceNeeded(const std::vector<states::FileJob>& jobs) {
    std::uint64_t needed = 0;
    bool anyDownload = false;
    for (const states::FileJob& job : jobs) {
        if (!job.needsDownload)
            continue;
        if (!job.entry || !job.entry->size)
            return std::nullopt;
        anyDownload = true;
        needed = saturatingAdd(needed, saturatingAdd(*job.entry->size, kDiskReservePerFile));
    }
    return anyDownload ? saturatingAdd(needed, kDiskReserve) : 0;
}

std::string notEnoughDiskSpaceText(std::uint64_t needed, std::uint64_t free) {
    const std::uint64_t neededMegabytes = needed / kMegabyte + (needed % kMegabyte != 0);
    return "Not enough disk space: " + std::to_string(neededMegabytes) + " MB needed, " +
           std::to_string(free / kMegabyte) + " MB free";
}

bool StartFileJobsTask::execute() {
    if (!hasRoom())
        return false;
    api->postFileJobs(std::move(jobs_), extraOnFailure_, listener_);
    listener_.reset();
    return true;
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
    if (free >= *needed)
        return true;
    const std::string text = notEnoughDiskSpaceText(*needed, free);
    LOG_ERROR << text << " (" << *needed << " bytes needed, " << free << " free)";
    api->pool.post(api->factory.makeErrorTask(text));
    return false;
}

}  // namespace updater::tasks
