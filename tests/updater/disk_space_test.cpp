// What the downloads need on disk, and the error text when the disk has less.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/states/file_job.h"
#include "updater/tasks/disk_space_check.h"

namespace {

using updater::states::FileJob;
using updater::tasks::diskSpaceNeeded;
using updater::tasks::kDiskReserve;
using updater::tasks::kDiskReservePerFile;
using updater::tasks::notEnoughDiskSpaceText;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The largest case guards the rounding up: adding kMiB - 1 to kMax before dividing would wrap to a
// tiny number, while the right result is 2^44 MB. The free side, kMax - 1, must drop to one MB
// less.
TEST(DiskSpace, TheTextRoundsNeededUpAndFreeDown) {
    struct Case {
        std::uint64_t needed, free;
        const char* text;
    };
    const Case cases[] = {
        {2 * kMiB, 1 * kMiB, "Not enough disk space: 2 MB needed, 1 MB free"},          // exact
        {2 * kMiB + 1, 2 * kMiB - 1, "Not enough disk space: 3 MB needed, 1 MB free"},  // just over
        {1, 0, "Not enough disk space: 1 MB needed, 0 MB free"},                        // none free
        {kMax, kMax - 1, "Not enough disk space: 17592186044416 MB needed, 17592186044415 MB free"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notEnoughDiskSpaceText(c.needed, c.free), c.text) << c.needed << " " << c.free;
}

// A job as the sum sees it; std::nullopt stands for an entry listed without a size.
FileJob download(std::optional<std::uint64_t> size) {
    FileJob job;
    job.needsDownload = true;
    auto entry = std::make_shared<updater::FileEntry>();
    entry->size = size;
    job.entry = std::move(entry);
    return job;
}

// No entry is set here, so the sum has to pass over a removal before it looks for a size.
FileJob removal() {
    FileJob job;
    job.needsRemove = true;
    return job;
}

// Two downloads of 10 and 0 bytes still cost a per-file reserve each, plus one kDiskReserve for
// the whole run; without downloads the answer is 0, with no reserve. One unknown size makes the
// whole sum unknown, and a sum past 64 bits stays at kMax.
TEST(DiskSpace, OnlyDownloadsOfKnownSizeAreSummed) {
    struct Case {
        const char* what;
        std::vector<FileJob> jobs;
        std::optional<std::uint64_t> needed;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"removals only", {removal(), removal()}, 0},
        {"two downloads and a removal",
         {download(10), removal(), download(0)},
         10 + 2 * kDiskReservePerFile + kDiskReserve},
        {"a size unknown", {download(10), download(std::nullopt)}, std::nullopt},
        {"sizes that would wrap", {download(kMax), download(kMax)}, kMax},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diskSpaceNeeded(c.jobs), c.needed) << c.what;
}

}  // namespace
