/*
 * Finds wanted blocks in the old stretches in two passes, with answers kept at the same index as
 * the blocks. The first slides a full-size window over each stretch and tests it by rising cost: a
 * bit filter, the sorted weak sums, then the strong sum. The second tries short blocks only at the
 * spot beside a found neighbour, so it needs the first pass's answers.
 */
#include "updater/tasks/block_search.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <utility>

namespace updater::tasks {
namespace {

constexpr std::size_t kBlock = net::kSumBlockBytes;

// Most offsets match no wanted block: a bit per folded weak sum turns them away before the
// sorted list is searched.
std::size_t fold(std::uint32_t weak) {
    // Both halves go into the 16 bits that index the filter: 0x00030005 gives 6, and so does
    // 0x00050003. Such clashes only cost a search; a wanted sum is never turned away.
    return (weak ^ (weak >> 16)) & 0xffff;
}

bool strongAt(const OldStretch& stretch, std::size_t at, std::size_t length,
              const net::StrongSum& strong) {
    // The first test keeps the subtraction in the second from wrapping; at + length is never
    // formed.
    if (at > stretch.bytes.size() || length > stretch.bytes.size() - at)
        return false;
    return net::strongSum(reinterpret_cast<const unsigned char*>(stretch.bytes.data()) + at,
                          length) == strong;
}

}  // namespace

std::vector<FoundBlock> findBlocks(const std::vector<WantedBlock>& blocks,
                                   const std::vector<OldStretch>& stretches) {
    std::vector<FoundBlock> found(blocks.size());
    // The full-size blocks by weak sum.
    std::vector<std::pair<std::uint32_t, std::size_t>> byWeak;
    auto filter = std::make_unique<std::bitset<1 << 16>>();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].length != kBlock)
            continue;
        byWeak.emplace_back(blocks[i].sum.weak, i);
        filter->set(fold(blocks[i].sum.weak));
    }
    std::sort(byWeak.begin(), byWeak.end());
    std::size_t left = byWeak.size();
    for (std::size_t s = 0; s < stretches.size() && left > 0; ++s) {
        const auto* data = reinterpret_cast<const unsigned char*>(stretches[s].bytes.data());
        const std::size_t size = stretches[s].bytes.size();
        // Too short for one window, which reset would read past the end.
        if (size < kBlock)
            continue;
        net::RollingSum sum;
        sum.reset(data, kBlock);
        for (std::size_t at = 0;;) {
            bool matched = false;
            const std::uint32_t weak = sum.value();
            if (filter->test(fold(weak))) {
                // Index 0 sorts before any other with the same weak sum, so the search lands on
                // the first candidate.
                auto candidate = std::lower_bound(byWeak.begin(), byWeak.end(),
                                                  std::make_pair(weak, std::size_t{0}));
                bool hashed = false;
                net::StrongSum strong{};
                // Blocks of equal content are all answered from this one offset, with the strong
                // sum taken at most once. A block found earlier keeps its first place.
                for (; candidate != byWeak.end() && candidate->first == weak; ++candidate) {
                    FoundBlock& block = found[candidate->second];
                    if (block.found)
                        continue;
                    if (!hashed) {
                        strong = net::strongSum(data + at, kBlock);
                        hashed = true;
                    }
                    if (strong == blocks[candidate->second].sum.strong) {
                        block = FoundBlock{true, s, at};
                        --left;
                        matched = true;
                    }
                }
            }
            // After a match the next block most likely follows it: jump there.
            const std::size_t next = matched ? at + kBlock : at + 1;
            // The last window starts at size - kBlock: with two bytes more than a block, offsets
            // 0, 1 and 2 are tried.
            if (next + kBlock > size)
                break;
            // roll moves the window by a single byte, so a jump has to sum the new window afresh.
            if (matched)
                sum.reset(data + next, kBlock);
            else
                sum.roll(data[at], data[at + kBlock]);
            at = next;
        }
    }
    // A short block lies right after the block before it, or right before the one after it,
    // when it has not moved on its own.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].length == kBlock || found[i].found)
            continue;
        const std::size_t length = blocks[i].length;
        if (i > 0 && found[i - 1].found) {
            const FoundBlock& before = found[i - 1];
            const std::size_t at = before.at + blocks[i - 1].length;
            if (strongAt(stretches[before.stretch], at, length, blocks[i].sum.strong)) {
                found[i] = FoundBlock{true, before.stretch, at};
                continue;
            }
        }
        // The at >= length test keeps the subtraction below from wrapping: 300 bytes cannot
        // precede a block found at 200, but before one at 1000 they would start at 700.
        if (i + 1 < blocks.size() && found[i + 1].found && found[i + 1].at >= length) {
            const FoundBlock& after = found[i + 1];
            const std::size_t at = after.at - length;
            if (strongAt(stretches[after.stretch], at, length, blocks[i].sum.strong))
                found[i] = FoundBlock{true, after.stretch, at};
        }
    }
    return found;
}

}  // namespace updater::tasks
