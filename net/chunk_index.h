#pragma once
// The chunk index of a large file: where each of its content-defined chunks lies and the
// SHA-256 of each, so an updater that holds an older version can fetch only the chunks it
// lacks. The publisher writes it; the updater reads it from a mirror, so reading treats every
// byte as hostile.
//
// Format, version 1 (integers little-endian):
//   "BWCI"  u32 version (1)  u32 min  u32 average  u32 max  (the chunker's, net/chunker.h)
//   u64 file size  u32 chunk count
//   per chunk: u32 length, 32 bytes SHA-256
// A chunk's offset is the sum of the lengths before it, so chunks can neither overlap nor
// leave gaps.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

inline constexpr std::uint32_t kChunkIndexVersion = 1;

struct FileChunk {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::array<unsigned char, 32> sha256{};
};

struct ChunkIndex {
    std::uint64_t fileSize = 0;
    std::vector<FileChunk> chunks;  // in file order, offsets contiguous from 0
};

std::string writeChunkIndex(const ChunkIndex& index);

// False (index unchanged) unless bytes are a whole version-1 index made with this build's
// chunker limits whose lengths are each 1..kMaxChunk and add up to the file size.
bool readChunkIndex(std::string_view bytes, ChunkIndex& index);

}  // namespace net
