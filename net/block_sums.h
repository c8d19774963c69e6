#pragma once
// The block sums of a chunked file: for each chunk of its chunk index, in order, one record
// per block of kSumBlockBytes (the chunk's last block may be shorter), so an updater can find
// the blocks of a chunk it lacks inside its old copy and fetch only the rest. The records of
// one chunk lie together, at an offset that the chunk index alone gives, so they are fetched
// by range for the chunks that differ. The publisher writes the file; the updater reads parts
// of it from a mirror, never checked as a whole: a sum only says where to look, and what is
// built from it is checked by its chunk's SHA-256.
//
// Format, version 1 (integers little-endian):
//   "BWBS"  u32 version (1)  u32 block bytes  u32 record bytes
//   per block: u32 weak sum (RollingSum over the block), 8 bytes: the start of its SHA-256

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/chunk_index.h"

namespace net {

inline constexpr std::uint32_t kBlockSumsVersion = 1;
inline constexpr std::uint32_t kSumBlockBytes = 2048;
inline constexpr std::size_t kBlockSumsHeaderBytes = 16;
inline constexpr std::size_t kStrongSumBytes = 8;
inline constexpr std::size_t kBlockRecordBytes = 4 + kStrongSumBytes;

using StrongSum = std::array<unsigned char, kStrongSumBytes>;

struct BlockSum {
    std::uint32_t weak = 0;
    StrongSum strong{};
};

// The weak sum of a window of bytes that slides one byte at a time at the cost of a few
// additions (two 16-bit sums): cheap enough to take at every offset of a stretch of the old
// copy, and only a window whose weak sum matches is hashed.
class RollingSum {
public:
    // Starts over on the window data[0, size).
    void reset(const unsigned char* data, std::size_t size);
    // Slides the window one byte: out leaves at its front, in joins at its back.
    void roll(unsigned char out, unsigned char in) {
        a_ = static_cast<std::uint16_t>(a_ - out + in);
        b_ = static_cast<std::uint16_t>(b_ - size_ * out + a_);
    }
    std::uint32_t value() const { return a_ | (std::uint32_t{b_} << 16); }

private:
    std::uint16_t a_ = 0;
    std::uint16_t b_ = 0;
    std::uint16_t size_ = 0;  // the window's length, modulo 2^16
};

std::uint32_t weakSum(const unsigned char* data, std::size_t size);
StrongSum strongSum(const unsigned char* data, std::size_t size);

// Blocks of a chunk of length bytes.
inline std::uint64_t blocksOf(std::uint32_t length) {
    return (length + kSumBlockBytes - 1) / kSumBlockBytes;
}

// Where each chunk's records start in the file of an index: firstBlock[c] blocks precede
// chunk c; the last element is the total.
std::vector<std::uint64_t> blockLayout(const ChunkIndex& index);

// The size of the block-sum file of an index.
std::uint64_t blockSumsSize(const std::vector<std::uint64_t>& layout);

// Appends the sums of one chunk's bytes (the records of its blocks) to out.
void appendBlockSums(const unsigned char* data, std::size_t size, std::string& out);
std::string blockSumsHeader();

// The records of count blocks (bytes holds exactly count of them). False on any other length.
bool readBlockSums(std::string_view bytes, std::size_t count, std::vector<BlockSum>& sums);

}  // namespace net
