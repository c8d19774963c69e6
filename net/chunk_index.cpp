/*
 * Turns a chunk index into its byte form and back. Both directions walk the same fixed header and
 * equal-sized entries, so a change to one needs the same change in the other. Offsets are not
 * stored: the reader rebuilds them by adding up lengths, and it fills a local index that replaces
 * the caller's only after the last check.
 */
#include "net/chunk_index.h"

#include <cstring>
#include <utility>

#include "net/chunker.h"
#include "net/little_endian.h"

namespace net {
namespace {

constexpr char kMagic[4] = {'B', 'W', 'C', 'I'};
// Magic, four 32-bit fields, the file size and the count: 32 bytes, which the literal positions in
// readChunkIndex follow.
constexpr std::size_t kHeaderSize = 4 + 4 * 4 + 8 + 4;
constexpr std::size_t kEntrySize = 4 + 32;

void put32(std::string& out, std::uint32_t value) {
    putLittleEndian(out, value, 4);
}

void put64(std::string& out, std::uint64_t value) {
    putLittleEndian(out, value, 8);
}

std::uint64_t get(std::string_view bytes, std::size_t at, int width) {
    return getLittleEndian(bytes, at, width);
}

}  // namespace

std::string writeChunkIndex(const ChunkIndex& index) {
    std::string out(kMagic, sizeof kMagic);
    put32(out, kChunkIndexVersion);
    put32(out, kMinChunk);
    put32(out, kAverageChunk);
    put32(out, kMaxChunk);
    put64(out, index.fileSize);
    put32(out, static_cast<std::uint32_t>(index.chunks.size()));
    for (const FileChunk& chunk : index.chunks) {
        put32(out, chunk.length);
        out.append(reinterpret_cast<const char*>(chunk.sha256.data()), chunk.sha256.size());
    }
    return out;
}

bool readChunkIndex(std::string_view bytes, ChunkIndex& index) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    // Other limits would cut an old copy of the file at other places, so its chunks would not
    // match these.
    if (get(bytes, 4, 4) != kChunkIndexVersion || get(bytes, 8, 4) != kMinChunk ||
        get(bytes, 12, 4) != kAverageChunk || get(bytes, 16, 4) != kMaxChunk)
        return false;
    const std::uint64_t fileSize = get(bytes, 20, 8);
    const std::uint64_t count = get(bytes, 28, 4);
    // Dividing the real size keeps a huge count from overflowing a product, and it bounds the
    // reserve below. 104 bytes leave 72 after the header, so count must be 2; 105 bytes leave a
    // remainder and fail.
    if ((bytes.size() - kHeaderSize) / kEntrySize != count ||
        (bytes.size() - kHeaderSize) % kEntrySize != 0)
        return false;
    ChunkIndex read;
    read.fileSize = fileSize;
    read.chunks.reserve(count);
    std::uint64_t offset = 0;
    for (std::size_t at = kHeaderSize; at < bytes.size(); at += kEntrySize) {
        FileChunk chunk;
        chunk.offset = offset;
        chunk.length = static_cast<std::uint32_t>(get(bytes, at, 4));
        if (chunk.length == 0 || chunk.length > kMaxChunk)
            return false;
        std::memcpy(chunk.sha256.data(), bytes.data() + at + 4, chunk.sha256.size());
        offset += chunk.length;  // at most 2^32 chunks of 2^18 bytes: no overflow
        read.chunks.push_back(chunk);
    }
    // Lengths 20000 and 30000 give offsets 0 and 20000 and need a file size of 50000.
    if (offset != fileSize)
        return false;
    index = std::move(read);
    return true;
}

}  // namespace net
