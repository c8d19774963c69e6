#pragma once
// Whether a file list whose signature verified is the one this run asked for: its product and
// branch, not older than what the installation verified last, not older than the build's
// floor, not dated ahead of this computer's clock, not expired, and a size and SHA-256 for
// every file to download. No state; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "net/update_list.h"
#include "updater/tasks/published_state.h"

namespace updater::tasks {

// A list dated further ahead than this was signed on a wrong clock (or to lock users out):
// accepting it would refuse every genuine list until that date.
inline constexpr std::uint64_t kMaxClockAheadSeconds = 24 * 60 * 60;

struct ListExpectation {
    std::string product;  // the product asked for (before the branch's rule is applied)
    std::string branch;
    std::uint64_t floor = 0;                // no list published before this
    std::uint64_t now = 0;                  // this computer's clock, seconds since the epoch
    std::optional<InstalledRecord> record;  // what the installation verified last of branch
};

// True when list may be installed; otherwise logs why not, one line.
bool isListForThisRun(const UpdateList& list, const ListExpectation& expected);

}  // namespace updater::tasks
