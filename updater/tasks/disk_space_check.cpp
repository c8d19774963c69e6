/*
 * Adds up the room a run's downloads take and words the message for when it is lacking. Sums stop
 * at the largest 64-bit value, so an absurd total still reads as too much.
 */
#include "updater/tasks/disk_space_check.h"

#include <limits>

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
        // One unknown size would make the total an underestimate, so there is no answer at all.
        if (!job.entry || !job.entry->size)
            return std::nullopt;
        anyDownload = true;
        needed = saturatingAdd(needed, saturatingAdd(*job.entry->size, kDiskReservePerFile));
    }
    // Two downloads of 1000 bytes need 2 * (1000 + 4096) + 67108864 = 67119056 bytes.
    return anyDownload ? saturatingAdd(needed, kDiskReserve) : 0;
}

std::string notEnoughDiskSpaceText(std::uint64_t needed, std::uint64_t free) {
    // Rounds up without adding to needed, which could overflow near the maximum: 1048577 bytes
    // give 2.
    const std::uint64_t neededMegabytes = needed / kMegabyte + (needed % kMegabyte != 0);
    return "Not enough disk space: " + std::to_string(neededMegabytes) + " MB needed, " +
           std::to_string(free / kMegabyte) + " MB free";
}

}  // namespace updater::tasks
