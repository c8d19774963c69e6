// The finer matching inside chunks that differ: which ranges are asked for, and which blocks
// an old copy is found to hold, wherever they moved.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/block_sums.h"
#include "tests/support/random_bytes.h"
#include "updater/tasks/block_search.h"
#include "updater/tasks/range_plan.h"

namespace {

using net::ByteRange;
using updater::tasks::findBlocks;
using updater::tasks::FoundBlock;
using updater::tasks::mergeRanges;
using updater::tasks::OldStretch;
using updater::tasks::WantedBlock;

std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs(const std::vector<ByteRange>& ranges) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const ByteRange& range : ranges)
        out.emplace_back(range.first, range.last);
    return out;
}

TEST(RangePlan, NearRangesBecomeOneRequest) {
    const struct {
        const char* name;
        std::vector<ByteRange> ranges;
        std::uint64_t gap;
        std::vector<ByteRange> merged;
    } cases[] = {
        {"none", {}, 10, {}},
        {"adjacent", {{0, 9}, {10, 19}}, 0, {{0, 19}}},
        {"a gap of exactly the limit", {{0, 9}, {20, 29}}, 10, {{0, 29}}},
        {"a gap one byte over", {{0, 9}, {21, 29}}, 10, {{0, 9}, {21, 29}}},
        {"overlapping and contained", {{0, 100}, {50, 60}, {90, 120}}, 0, {{0, 120}}},
        {"out of order", {{40, 49}, {0, 9}, {12, 19}}, 2, {{0, 19}, {40, 49}}},
        {"a chain, each gap small", {{0, 0}, {3, 3}, {6, 6}, {9, 9}}, 2, {{0, 9}}},
        {"far apart at the end of a large file",
         {{(1ull << 40), (1ull << 40) + 9}, {0, 9}},
         4096,
         {{0, 9}, {(1ull << 40), (1ull << 40) + 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pairs(mergeRanges(c.ranges, c.gap)), pairs(c.merged));
    }
}

constexpr std::uint32_t kBlock = net::kSumBlockBytes;

// The wanted blocks of bytes, cut at kBlock from its start; the last may be shorter.
std::vector<WantedBlock> blocksOf(const std::string& bytes) {
    std::vector<WantedBlock> blocks;
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        const auto length =
            static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, bytes.size() - at));
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        blocks.push_back(
            WantedBlock{length, {net::weakSum(data, length), net::strongSum(data, length)}});
    }
    return blocks;
}

// Whether each block found holds the wanted bytes, and how many were found.
std::size_t foundRight(const std::string& wanted, const std::vector<OldStretch>& stretches,
                       const std::vector<FoundBlock>& found) {
    std::size_t count = 0;
    for (std::size_t b = 0; b < found.size(); ++b) {
        if (!found[b].found)
            continue;
        const std::size_t length = std::min<std::size_t>(kBlock, wanted.size() - b * kBlock);
        EXPECT_EQ(stretches[found[b].stretch].bytes.substr(found[b].at, length),
                  wanted.substr(b * kBlock, length))
            << "block " << b;
        ++count;
    }
    return count;
}

TEST(BlockSearch, FindsTheBlocksAnOldCopyHoldsWhereverTheyMoved) {
    const std::string a = testing_support::randomBytes(40 * kBlock + 700, 11);
    const std::string other = testing_support::randomBytes(5 * kBlock, 12);
    const struct {
        const char* name;
        std::string wanted;
        std::vector<std::string> stretches;
        std::size_t found;  // blocks of wanted found
    } cases[] = {
        {"in place", a, {a}, 41},
        // Blocks after an insertion of an odd length sit off the block grid of the old copy.
        {"after an insertion", a, {a.substr(0, 10 * kBlock) + "xyz" + a.substr(10 * kBlock)}, 41},
        {"behind a deletion inside a block",
         a.substr(0, 5 * kBlock + 100) + a.substr(5 * kBlock + 400),
         {a},
         // the block holding the cut differs; the short last block follows the one before
         40},
        {"one block edited",
         a.substr(0, 7 * kBlock) + other.substr(0, kBlock) + a.substr(8 * kBlock),
         {a},
         40},
        {"split over two stretches", a, {a.substr(0, 20 * kBlock), a.substr(20 * kBlock)}, 41},
        {"nothing in common", a, {other}, 0},
        {"a stretch shorter than a block", a, {a.substr(0, kBlock - 1)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OldStretch> stretches;
        for (const std::string& bytes : c.stretches)
            stretches.push_back(OldStretch{0, bytes});
        const std::vector<FoundBlock> found = findBlocks(blocksOf(c.wanted), stretches);
        EXPECT_EQ(foundRight(c.wanted, stretches, found), c.found);
    }
}

// A weak sum that matches is not enough: a block whose strong sum differs is not taken.
TEST(BlockSearch, AWeakSumAloneFindsNothing) {
    const std::string a = testing_support::randomBytes(4 * kBlock, 13);
    std::vector<WantedBlock> blocks = blocksOf(a);
    for (WantedBlock& block : blocks)
        block.sum.strong[0] ^= 1;
    const std::vector<FoundBlock> found = findBlocks(blocks, {OldStretch{0, a}});
    for (const FoundBlock& block : found)
        EXPECT_FALSE(block.found);
}

}  // namespace
