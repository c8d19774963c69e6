#pragma once
// The chunk packs of a release's large files (net/chunk_pack.h): each chunk of the file's index
// compressed on its own, or stored as it is when that does not shrink it, so a patch's ranges
// fetch compressed chunks. Made once from the stored copy and its chunk index, beside them;
// the chunk index itself stays as it is for updaters that know no packs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "net/chunk_index.h"
#include "net/chunk_pack.h"
#include "tools/publish/content_store.h"
#include "tools/publish/failure.h"
#include "tools/publish/manifest_json.h"

namespace publish {

// For stored content with a chunk index in the tree that also compresses as a whole (a file
// that does not, has no chunk worth a frame): makes its pack and pack index at level unless
// the tree has them, and describes them in ref (URLs under filesUrl). A pack that saves less
// than the compressed copies' threshold is not kept. A dry run writes nothing and leaves ref
// empty when the pack is not there. bytesWritten grows by what was written.
bool storeChunkPack(const std::filesystem::path& tree, const std::filesystem::path& temporaries,
                    const std::string& filesUrl, const StoredContent& content, int level,
                    bool dryRun, std::optional<ChunkPackRef>& ref, std::uint64_t& bytesWritten,
                    Failure& failure);

// The stored pack of entry, when its list names one and the tree holds its index for index's
// chunks: what a patch fetches for each chunk.
std::optional<net::ChunkPack> storedChunkPack(const std::filesystem::path& tree,
                                              const ManifestEntry& entry,
                                              const net::ChunkIndex& index);

}  // namespace publish
