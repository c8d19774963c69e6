#pragma once
// The file a patch builds, as its download task knows it.

#include <cstdint>
#include <filesystem>
#include <string>

#include "net/chunk_pack.h"

namespace updater::tasks {

struct PatchTarget {
    std::string filename;             // as listed, for the log
    std::string url;                  // of the whole new file
    std::filesystem::path oldCopy;    // the file being replaced
    std::filesystem::path temporary;  // where the new file is built
    std::uint64_t size = 0;
    std::string sha256;  // of the new file, lower-case hex
    // The block sums of its chunks (net/block_sums.h), when listed: empty url for none.
    std::string blocksUrl;
    std::uint64_t blocksSize = 0;
    // When the list names a chunk pack and its index was fetched: ranges are fetched from the
    // pack (packUrl), each chunk as pack stores it.
    std::string packUrl;
    net::ChunkPack pack;
};

}  // namespace updater::tasks
