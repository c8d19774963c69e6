#pragma once
// The chunk indexes of a release's large files, and the block sums of their chunks. An index is
// made from the stored copy, the bytes a mirror serves, and stored beside it once: content never
// changes, so neither does its index. An updater that holds an older version of such a file fetches
// only the chunks it lacks.

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/publish/content_store.h"
#include "tools/publish/failure.h"
#include "tools/publish/manifest_json.h"

namespace publish {

// For stored content of at least net::kChunkedFileMinSize: makes its index unless the tree has
// it, and describes it in ref for the list (its URL under filesUrl). Smaller content: ref
// stays empty. A dry run writes nothing and leaves ref empty when the index is not there.
bool storeChunkIndex(const std::filesystem::path& tree, const std::filesystem::path& temporaries,
                     const std::string& filesUrl, const StoredContent& content, bool dryRun,
                     std::optional<ChunkIndexRef>& ref, Failure& failure);

// The block sums of the same content's chunks (net/block_sums.h), made from its stored copy and
// its stored index unless the tree has them, and described in ref. No index, no sums.
bool storeBlockSums(const std::filesystem::path& tree, const std::filesystem::path& temporaries,
                    const std::string& filesUrl, const StoredContent& content, bool dryRun,
                    std::optional<ChunkIndexRef>& ref, Failure& failure);

}  // namespace publish
