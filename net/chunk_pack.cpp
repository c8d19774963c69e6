/*
 * Writes and parses the list of stored lengths that goes with a chunk pack. The parser needs the
 * file's chunk index, already read, because entry i is judged against the length of chunk i there.
 * As with the chunk index, offsets are summed while reading and the caller's object is replaced
 * only on success.
 */
#include "net/chunk_pack.h"

#include <cstring>
#include <utility>

#include "net/little_endian.h"

namespace net {
namespace {

constexpr char kMagic[4] = {'B', 'W', 'C', 'P'};
constexpr std::size_t kHeaderSize = 4 + 4 + 8 + 4;
constexpr std::size_t kEntrySize = 4 + 1;

void put(std::string& out, std::uint64_t value, int width) {
    putLittleEndian(out, value, width);
}

std::uint64_t get(std::string_view bytes, std::size_t at, int width) {
    return getLittleEndian(bytes, at, width);
}

}  // namespace

// Writes what it is given without checking it; an entry's offset is left out because the reader
// derives it.
std::string writeChunkPack(const ChunkPack& pack) {
    std::string out(kMagic, sizeof kMagic);
    put(out, kChunkPackVersion, 4);
    put(out, pack.packSize, 8);
    put(out, pack.chunks.size(), 4);
    for (const PackedChunk& chunk : pack.chunks) {
        put(out, chunk.storedLength, 4);
        put(out, chunk.compressed ? 1 : 0, 1);
    }
    return out;
}

bool readChunkPack(std::string_view bytes, const ChunkIndex& index, ChunkPack& pack) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        get(bytes, 4, 4) != kChunkPackVersion)
        return false;
    const std::uint64_t packSize = get(bytes, 8, 8);
    const std::uint64_t count = get(bytes, 16, 4);
    // Matching the count to the index first keeps index.chunks[i] in range and the reserve within
    // the size of a list already held. Two chunks need exactly 20 + 2 * 5 = 30 bytes.
    if (count != index.chunks.size() || (bytes.size() - kHeaderSize) != count * kEntrySize)
        return false;
    ChunkPack read;
    read.packSize = packSize;
    read.chunks.reserve(count);
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderSize + i * kEntrySize;
        PackedChunk chunk;
        chunk.offset = offset;
        chunk.storedLength = static_cast<std::uint32_t>(get(bytes, at, 4));
        const std::uint64_t kind = get(bytes, at + 4, 1);
        chunk.compressed = kind == 1;
        const std::uint32_t length = index.chunks[i].length;
        // For a chunk of 65536 bytes, a frame may take 1 to 65535 bytes and a plain copy exactly
        // 65536. A kind above 1 is refused, not read as plain.
        if (kind > 1 || (chunk.compressed ? chunk.storedLength == 0 || chunk.storedLength >= length
                                          : chunk.storedLength != length))
            return false;
        offset += chunk.storedLength;
        read.chunks.push_back(chunk);
    }
    if (offset != packSize)
        return false;
    pack = std::move(read);
    return true;
}

}  // namespace net
