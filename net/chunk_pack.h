#pragma once
// The chunk pack of a large file: its chunks (those of its chunk index, in order) each stored
// as one zstd frame, or as they are when that does not shrink them, one after the other; and
// the small pack index that says how long each one is stored, so a range of adjacent chunks is
// one range of the pack. The publisher writes both; the updater reads the pack index from a
// mirror, so reading treats every byte as hostile.
//
// Pack index format, version 1 (integers little-endian):
//   "BWCP"  u32 version (1)  u64 pack size  u32 chunk count
//   per chunk: u32 stored length, u8 1 when it is a zstd frame (0: stored as it is)
// A chunk's place in the pack is the sum of the stored lengths before it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/chunk_index.h"

namespace net {

inline constexpr std::uint32_t kChunkPackVersion = 1;

struct PackedChunk {
    std::uint64_t offset = 0;  // in the pack
    std::uint32_t storedLength = 0;
    bool compressed = false;
};

struct ChunkPack {
    std::uint64_t packSize = 0;
    std::vector<PackedChunk> chunks;  // one per chunk of the file's index, in order
};

std::string writeChunkPack(const ChunkPack& pack);

// False (pack unchanged) unless bytes are a whole version-1 pack index of index's chunks: one
// entry per chunk, a chunk stored as it is of its own length, a frame shorter than its chunk
// and not empty, and the stored lengths adding up to the pack size.
bool readChunkPack(std::string_view bytes, const ChunkIndex& index, ChunkPack& pack);

}  // namespace net
