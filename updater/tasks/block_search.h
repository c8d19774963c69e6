#pragma once
// Where stretches of an old copy hold the blocks of chunks that the old copy lacks as whole
// chunks: a rolling weak sum is taken at every offset of each stretch, and a window whose weak
// sum is one of the wanted blocks' is confirmed by its strong sum. A block shorter than the
// block size (a chunk's last) is looked for only right beside a found neighbour. Each block
// found is then copied instead of fetched; the chunk it belongs to is still checked whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/block_sums.h"

namespace updater::tasks {

// One block of the new file, in file order with the others.
struct WantedBlock {
    std::uint32_t length = 0;
    net::BlockSum sum;
};

// A stretch of the old copy, read into memory.
struct OldStretch {
    std::uint64_t offset = 0;  // in the old copy
    std::string bytes;
};

// Where a block was found: its bytes are stretches[stretch].bytes[at, at + length).
struct FoundBlock {
    bool found = false;
    std::size_t stretch = 0;
    std::size_t at = 0;
};

// One answer per wanted block. Pure: reads only its arguments.
std::vector<FoundBlock> findBlocks(const std::vector<WantedBlock>& blocks,
                                   const std::vector<OldStretch>& stretches);

}  // namespace updater::tasks
