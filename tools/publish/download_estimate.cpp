#include "tools/publish/download_estimate.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "net/chunk_index.h"
#include "net/chunker.h"
#include "net/file_chunks.h"
#include "tools/publish/chunk_packs.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/tree_access.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

bool storedIndex(const fs::path& tree, const ManifestEntry& entry, net::ChunkIndex& index,
                 std::uint64_t& indexBytes) {
    std::string bytes;
    Failure unreadable;
    if (!readTextFile(tree / storedChunkIndexName(entry.md5, entry.sha256), bytes, unreadable) ||
        !net::readChunkIndex(bytes, index))
        return false;
    indexBytes = bytes.size();
    return true;
}

// What a whole download of the entry fetches: its compressed copy when it has one.
std::uint64_t wholeDownloadBytes(const ManifestEntry& entry) {
    return entry.zstd ? entry.zstd->size : entry.size.value_or(0);
}

// The new version's bytes an updater fetches when it holds was.
std::uint64_t patchBytes(const fs::path& tree, const ManifestEntry& was, const ManifestEntry& now,
                         const std::map<std::string, fs::path>& sources) {
    const std::uint64_t whole = now.size.value_or(0);
    net::ChunkIndex old, wanted;
    std::uint64_t indexBytes = 0;
    if (!was.chunks || whole < net::kChunkedFileMinSize || !storedIndex(tree, was, old, indexBytes))
        return wholeDownloadBytes(now);
    if (!storedIndex(tree, now, wanted, indexBytes)) {
        const auto source = sources.find(now.filename);
        if (source == sources.end() || !net::chunkFile(source->second, wanted))
            return wholeDownloadBytes(now);
        indexBytes = net::writeChunkIndex(wanted).size();
    }
    std::set<std::string_view> held;
    for (const net::FileChunk& chunk : old.chunks)
        held.insert(std::string_view(reinterpret_cast<const char*>(chunk.sha256.data()),
                                     chunk.sha256.size()));
    // From the chunk pack when there is one: each chunk as it is stored there.
    const std::optional<net::ChunkPack> pack = storedChunkPack(tree, now, wanted);
    std::uint64_t fetched = indexBytes + (pack ? now.chunkPack->indexSize : 0);
    for (std::size_t i = 0; i < wanted.chunks.size(); ++i) {
        const net::FileChunk& chunk = wanted.chunks[i];
        if (!held.count(std::string_view(reinterpret_cast<const char*>(chunk.sha256.data()),
                                         chunk.sha256.size())))
            fetched += pack ? pack->chunks[i].storedLength : chunk.length;
    }
    return std::min(fetched, whole + indexBytes);
}

}  // namespace

std::uint64_t bytesToDownload(const fs::path& tree, const std::vector<ManifestEntry>& before,
                              const std::vector<ManifestEntry>& after,
                              const std::map<std::string, fs::path>& sources) {
    std::map<std::string, const ManifestEntry*> held;
    for (const ManifestEntry& entry : before)
        if (!entry.shouldBeRemoved)
            held[entry.filename] = &entry;
    std::uint64_t total = 0;
    for (const ManifestEntry& entry : after) {
        if (entry.shouldBeRemoved)
            continue;
        const auto found = held.find(entry.filename);
        if (found == held.end())
            total += wholeDownloadBytes(entry);
        else if (found->second->md5 != entry.md5)
            total += patchBytes(tree, *found->second, entry, sources);
    }
    return total;
}

}  // namespace publish
