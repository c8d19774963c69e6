/*
 * Cuts a byte stream into chunks and hashes each one in a single pass. The chunker decides how far
 * each piece reaches, and the same bytes go to the digest before a cut closes the chunk.
 */
#include "net/file_chunks.h"

#include <fstream>
#include <utility>
#include <vector>

#include "net/chunker.h"
#include "net/sha256.h"

namespace net {

struct ChunkIndexer::State {
    Chunker chunker;
    Sha256 sha256;
    ChunkIndex index;
    std::uint32_t length = 0;  // of the chunk being read

    void endChunk() {
        FileChunk chunk;
        // The running total is this chunk's start: chunks of 20000 and 70000 bytes get offsets 0
        // and 20000, and fileSize ends at 90000.
        chunk.offset = index.fileSize;
        chunk.length = length;
        chunk.sha256 = sha256.finish();
        index.chunks.push_back(chunk);
        index.fileSize += length;
        length = 0;
    }
};

ChunkIndexer::ChunkIndexer() : state_(std::make_unique<State>()) {}

ChunkIndexer::~ChunkIndexer() = default;

void ChunkIndexer::update(const unsigned char* data, std::size_t size) {
    State& s = *state_;
    while (size > 0) {
        bool cut = false;
        // Takes at least one byte while size is above 0, so the loop ends.
        const std::size_t taken = s.chunker.scan(data, size, cut);
        s.sha256.update(data, taken);
        s.length += static_cast<std::uint32_t>(taken);
        data += taken;
        size -= taken;
        if (cut)
            s.endChunk();
    }
}

ChunkIndex ChunkIndexer::finish() {
    State& s = *state_;
    // The tail may be shorter than kMinChunk; empty input, or a cut on the last byte, adds no
    // chunk here.
    if (s.length > 0)
        s.endChunk();
    return std::move(s.index);
}

bool chunkFile(const std::filesystem::path& path, ChunkIndex& index) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    ChunkIndexer indexer;
    std::vector<char> buffer(1 << 20);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually falls short and sets the fail bit, yet its bytes still count.
        const std::streamsize got = file.gcount();
        indexer.update(reinterpret_cast<const unsigned char*>(buffer.data()),
                       static_cast<std::size_t>(got));
    }
    if (!file.eof())
        return false;
    index = indexer.finish();
    return true;
}

}  // namespace net
