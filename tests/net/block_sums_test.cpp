// The weak sum that slides over an old copy agrees with the sum taken afresh at every offset,
// whatever the window (wrapping its 16-bit halves included), and the sums of a file's blocks
// lie where its chunk index says.

#include "net/block_sums.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/random_bytes.h"

namespace {

const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(RollingSum, SlidingGivesTheSumOfEachWindow) {
    const std::string random = testing_support::randomBytes(300000, 7);
    const std::string ones(300000, '\xff');  // the largest byte: both halves wrap soonest
    const struct {
        const char* name;
        const std::string& bytes;
        std::size_t window;
    } cases[] = {
        {"one byte", random, 1},
        {"a block", random, net::kSumBlockBytes},
        {"odd length", random, 3001},
        {"longer than 2^16", random, 70001},
        {"all ones, a block", ones, net::kSumBlockBytes},
        {"all ones, longer than 2^16", ones, 66000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned char* data = bytesOf(c.bytes);
        net::RollingSum sum;
        sum.reset(data, c.window);
        std::size_t wrong = 0;
        for (std::size_t at = 0; at + c.window < c.bytes.size(); ++at) {
            if (at % 997 == 0 || at + c.window + 1 == c.bytes.size())
                wrong += sum.value() != net::weakSum(data + at, c.window);
            sum.roll(data[at], data[at + c.window]);
        }
        EXPECT_EQ(wrong, 0u);
    }
    // Moved bytes change it: not a plain sum of the bytes.
    EXPECT_NE(net::weakSum(bytesOf("ab"), 2), net::weakSum(bytesOf("ba"), 2));
}

TEST(BlockSums, EachChunksRecordsLieWhereTheLayoutSays) {
    const std::string bytes = testing_support::randomBytes(3 * net::kSumBlockBytes + 5, 3);
    net::ChunkIndex index;
    // A chunk of one full block, one of a block and 5 bytes, one shorter than a block.
    const std::uint32_t lengths[] = {net::kSumBlockBytes, net::kSumBlockBytes + 5,
                                     net::kSumBlockBytes - 7};
    for (std::uint32_t length : lengths) {
        index.chunks.push_back(net::FileChunk{index.fileSize, length, {}});
        index.fileSize += length;
    }
    const std::vector<std::uint64_t> layout = net::blockLayout(index);
    EXPECT_EQ(layout, (std::vector<std::uint64_t>{0, 1, 3, 4}));
    std::string file = net::blockSumsHeader();
    for (const net::FileChunk& chunk : index.chunks)
        net::appendBlockSums(bytesOf(bytes) + chunk.offset, chunk.length, file);
    ASSERT_EQ(file.size(), net::blockSumsSize(layout));
    // The second chunk's records, read alone, are its blocks' sums.
    std::vector<net::BlockSum> sums;
    const std::size_t from = net::kBlockSumsHeaderBytes + net::kBlockRecordBytes * layout[1];
    ASSERT_TRUE(net::readBlockSums(file.substr(from, 2 * net::kBlockRecordBytes), 2, sums));
    const unsigned char* second = bytesOf(bytes) + index.chunks[1].offset;
    EXPECT_EQ(sums[0].weak, net::weakSum(second, net::kSumBlockBytes));
    EXPECT_EQ(sums[1].strong, net::strongSum(second + net::kSumBlockBytes, 5));
    // A length that is not the records of the count asked for is refused.
    EXPECT_FALSE(net::readBlockSums(file.substr(from, 2 * net::kBlockRecordBytes - 1), 2, sums));
    EXPECT_FALSE(net::readBlockSums(file.substr(from, 2 * net::kBlockRecordBytes), 3, sums));
}

}  // namespace
