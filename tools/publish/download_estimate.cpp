/*
 * Works out what an updater holding one release downloads to reach another, file by file and in
 * total. estimateDownload() pairs the entries of the two lists by name, skips content the user
 * already has, and leaves each changed file to wayFrom(). That tries a delta from the held
 * version, then a chunk patch, and otherwise keeps the whole download it started with. Chunk
 * indexes come from the tree, or for the newer version from a local source file when the tree has
 * none.
 */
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

// indexBytes is set only on success, to the length of the index file as stored, which is what a
// download of it costs.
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

// The way an updater holding was takes to now, and its bytes.
FileDownload wayFrom(const fs::path& tree, const ManifestEntry& was, const ManifestEntry& now,
                     const std::map<std::string, fs::path>& sources) {
    const std::uint64_t whole = now.size.value_or(0);
    FileDownload download{now.filename, DownloadWay::kWhole, wholeDownloadBytes(now), whole, {}};
    for (const DeltaRef& delta : now.deltas) {
        // The first delta made from the held version wins, without comparing it with a chunk
        // patch. An entry with no recorded size matches no delta, because an empty optional
        // differs from any number.
        if (!was.sha256.empty() && delta.base == was.sha256 && was.size == delta.baseSize) {
            download.way = DownloadWay::kDelta;
            download.bytes = delta.size;
            return download;
        }
    }
    net::ChunkIndex old, wanted;
    std::uint64_t indexBytes = 0;
    // indexBytes gets the old index's size here, but that is not counted: the newer index replaces
    // it below before any sum is made.
    if (!was.chunks || whole < net::kChunkedFileMinSize || !storedIndex(tree, was, old, indexBytes))
        return download;
    if (!storedIndex(tree, now, wanted, indexBytes)) {
        const auto source = sources.find(now.filename);
        if (source == sources.end() || !net::chunkFile(source->second, wanted))
            return download;
        indexBytes = net::writeChunkIndex(wanted).size();
    }
    // The views point at the digests inside old.chunks, so old must stay unmodified while held is
    // in use.
    std::set<std::string_view> held;
    for (const net::FileChunk& chunk : old.chunks)
        held.insert(std::string_view(reinterpret_cast<const char*>(chunk.sha256.data()),
                                     chunk.sha256.size()));
    // From the chunk pack when there is one: each chunk as it is stored there.
    const std::optional<net::ChunkPack> pack = storedChunkPack(tree, now, wanted);
    std::uint64_t fetched = indexBytes + (pack ? now.chunkPack->indexSize : 0);
    // i serves both lists, so the pack's chunks have to be in the order of wanted.chunks.
    for (std::size_t i = 0; i < wanted.chunks.size(); ++i) {
        const net::FileChunk& chunk = wanted.chunks[i];
        if (!held.count(std::string_view(reinterpret_cast<const char*>(chunk.sha256.data()),
                                         chunk.sha256.size())))
            fetched += pack ? pack->chunks[i].storedLength : chunk.length;
    }
    download.way = DownloadWay::kChunkPatch;
    // Capped at the index plus a whole download. With a 10 KB index, 900 KB of missing chunks and
    // a compressed copy of 600 KB, the estimate is 610 KB, not 910 KB.
    download.bytes = std::min(fetched, wholeDownloadBytes(now) + indexBytes);
    return download;
}

}  // namespace

const char* downloadWayText(DownloadWay way) {
    switch (way) {
        case DownloadWay::kDelta:
            return "delta";
        case DownloadWay::kChunkPatch:
            return "chunk patch";
        case DownloadWay::kWhole:
            break;
    }
    return "whole";
}

DownloadEstimate estimateDownload(const fs::path& tree, const std::vector<ManifestEntry>& before,
                                  const std::vector<ManifestEntry>& after,
                                  const std::map<std::string, fs::path>& sources) {
    // Holds pointers into before, which outlives the map. If a name is listed twice, the later
    // entry counts.
    std::map<std::string, const ManifestEntry*> held;
    for (const ManifestEntry& entry : before)
        if (!entry.shouldBeRemoved)
            held[entry.filename] = &entry;
    DownloadEstimate estimate;
    for (const ManifestEntry& entry : after) {
        if (entry.shouldBeRemoved)
            continue;
        const auto found = held.find(entry.filename);
        if (found != held.end() && found->second->md5 == entry.md5)
            continue;  // the user has it
        const std::uint64_t whole = entry.size.value_or(0);
        FileDownload download = found == held.end() ? FileDownload{entry.filename,
                                                                   DownloadWay::kWhole,
                                                                   wholeDownloadBytes(entry),
                                                                   whole,
                                                                   {}}
                                                    : wayFrom(tree, *found->second, entry, sources);
        // Empty for a file the user lacks, so deltas from all named releases are listed as other
        // ways; for a held file, the one starting from that version is left out.
        const std::string heldSha = found == held.end() ? std::string() : found->second->sha256;
        for (const DeltaRef& delta : entry.deltas)
            if (!delta.releaseId.empty() && delta.base != heldSha)
                download.otherDeltas.emplace_back(delta.releaseId, delta.size);
        estimate.bytes += download.bytes;
        estimate.files.push_back(std::move(download));
    }
    return estimate;
}

}  // namespace publish
