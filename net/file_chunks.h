#pragma once
// A file's chunk index, made by reading it once: the chunker's cut points and each chunk's
// SHA-256. The publisher indexes a release file with it; the updater cuts the old copy of a
// file the same way to find the chunks it already holds.

#include <cstddef>
#include <filesystem>
#include <memory>

#include "net/chunk_index.h"

namespace net {

// False (index unchanged) when the file cannot be read to its end.
bool chunkFile(const std::filesystem::path& path, ChunkIndex& index);

// What chunkFile does, over bytes already in memory or fed in pieces.
class ChunkIndexer {
public:
    ChunkIndexer();
    ~ChunkIndexer();
    ChunkIndexer(const ChunkIndexer&) = delete;
    ChunkIndexer& operator=(const ChunkIndexer&) = delete;

    void update(const unsigned char* data, std::size_t size);
    // The index of everything fed; the indexer is then spent.
    ChunkIndex finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace net
