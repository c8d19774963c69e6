#pragma once
// The room the downloads need, asked of the installation's file system before the first
// byte, so that a full disk ends the run before it changed anything rather than half way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updater/states/file_job.h"

namespace updater::tasks {

// Kept free beyond the files themselves. Per file: its last block is taken whole (4 KiB is
// the usual block of NTFS and ext4), with its directory entry. On top, a fixed reserve: the
// log and other programs go on writing during the run, and a system disk filled to the last
// byte breaks the user's other programs. The replaced files need nothing more: each
// temporary copy lies beside an old file whose space is already counted as used.
inline constexpr std::uint64_t kDiskReservePerFile = 4096;
inline constexpr std::uint64_t kDiskReserve = 64ull << 20;

// What the downloads among jobs take on disk, reserve included; 0 when none downloads;
// nothing when a download's size is unknown (a list without sizes). Saturates rather than
// wraps on a list's absurd sizes.
std::optional<std::uint64_t> diskSpaceNeeded(const std::vector<states::FileJob>& jobs);

// "Not enough disk space: N MB needed, M MB free", in the update screen's megabytes of 2^20
// bytes; needed rounded up and free rounded down, so N > M whenever needed > free.
std::string notEnoughDiskSpaceText(std::uint64_t needed, std::uint64_t free);

}  // namespace updater::tasks
