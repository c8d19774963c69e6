#pragma once
// The bounds of a file's deltas from earlier releases, one constant of both programs: the
// publisher makes no delta the updater would refuse.
//
// A delta is a zstd frame compressed with the older version as its prefix. To apply it the
// updater holds the older version in memory and the decoder holds up to the whole new
// version in its window, so a delta costs about the two files' sizes in memory.

#include <cstddef>
#include <cstdint>

namespace net {

// Neither the base nor the new version may be larger: at most 256 MiB of memory per delta.
inline constexpr std::uint64_t kMaxDeltaFileSize = 128 * 1024 * 1024;

// The largest window a delta's frame may ask for (2^28 bytes): enough to reach back over a
// base and a new version of kMaxDeltaFileSize each, refused beyond it.
inline constexpr int kMaxDeltaWindowLog = 28;

// The deltas one listed file may name.
inline constexpr std::size_t kMaxDeltasPerFile = 16;

}  // namespace net
