// diff: what changes between two releases of a branch, and what a user holding the older one
// downloads to reach the newer: whole files, or for a file with chunk indexes in both, its
// index and the chunks the older copy lacks.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "net/chunk_index.h"
#include "tools/publish/chunk_packs.h"
#include "tools/publish/progress_line.h"
#include "tools/publish/publish_summary.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_history.h"
#include "tools/publish/tree_access.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

struct Release {
    std::string id;
    std::vector<ManifestEntry> entries;
};

// The release id's newest list in the history, or the live list when id is empty.
bool readRelease(const fs::path& tree, const PublishOptions& options, const std::string& id,
                 Release& release, Failure& failure) {
    ListEnvelope envelope;
    if (id.empty()) {
        const fs::path live = manifestPath(tree, options.branch, options.product);
        if (!readList(live, release.entries, envelope, failure))
            return false;
        release.id = envelope.releaseId;
        return true;
    }
    const HistoryEntry* found = nullptr;
    const std::vector<HistoryEntry> history =
        readHistory(historyFolder(tree, options.branch, options.product));
    for (const HistoryEntry& entry : history)
        if (entry.id == id)
            found = &entry;
    if (!found)
        return failure.set(ExitCode::BadRelease,
                           "branch " + options.branch + " has no release " + id);
    release.id = id;
    return readList(found->path, release.entries, envelope, failure);
}

// The release first published before id in the branch's history; empty when none.
std::string releaseBefore(const fs::path& tree, const PublishOptions& options,
                          const std::string& id) {
    std::vector<std::string> ids;
    for (const HistoryEntry& entry :
         readHistory(historyFolder(tree, options.branch, options.product)))
        if (std::find(ids.begin(), ids.end(), entry.id) == ids.end())
            ids.push_back(entry.id);
    const auto at = std::find(ids.begin(), ids.end(), id);
    return at == ids.end() || at == ids.begin() ? std::string() : *(at - 1);
}

std::optional<net::ChunkIndex> chunkIndexOf(const fs::path& tree, const ManifestEntry& entry) {
    if (!entry.chunks)
        return std::nullopt;
    std::string bytes;
    Failure ignored;
    net::ChunkIndex index;
    if (!readTextFile(tree / storedChunkIndexName(entry.md5, entry.sha256), bytes, ignored) ||
        !net::readChunkIndex(bytes, index))
        return std::nullopt;
    return index;
}

// What a user holding was downloads to get now: the whole file, or its index and the chunks
// of now that was lacks, when both have an index.
std::uint64_t downloadBytes(const fs::path& tree, const ManifestEntry* was,
                            const ManifestEntry& now) {
    const std::uint64_t whole = now.size.value_or(0);
    // A whole download fetches the compressed copy where there is one.
    const std::uint64_t fetchedWhole = now.zstd ? now.zstd->size : whole;
    if (!was || !now.chunks)
        return fetchedWhole;
    const std::optional<net::ChunkIndex> old = chunkIndexOf(tree, *was);
    const std::optional<net::ChunkIndex> fresh = chunkIndexOf(tree, now);
    if (!old || !fresh)
        return fetchedWhole;
    std::set<std::array<unsigned char, 32>> held;
    for (const net::FileChunk& chunk : old->chunks)
        held.insert(chunk.sha256);
    // From the chunk pack when there is one: each chunk as it is stored there.
    const std::optional<net::ChunkPack> pack = storedChunkPack(tree, now, *fresh);
    std::uint64_t bytes = now.chunks->size + (pack ? now.chunkPack->indexSize : 0);
    for (std::size_t i = 0; i < fresh->chunks.size(); ++i)
        if (!held.count(fresh->chunks[i].sha256))
            bytes += pack ? pack->chunks[i].storedLength : fresh->chunks[i].length;
    return std::min(bytes, whole + now.chunks->size);
}

void jsonNames(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* name,
               const std::vector<std::string>& names) {
    writer.Key(name);
    writer.StartArray();
    for (const std::string& file : names)
        writer.String(file.c_str(), static_cast<rapidjson::SizeType>(file.size()));
    writer.EndArray();
}

}  // namespace

bool diffReleases(const PublishOptions& options, std::ostream& out, Failure& failure) {
    fs::path tree;
    if (!openPublishedTree(options.out, tree, failure))
        return false;
    Release after;
    if (!readRelease(tree, options, options.releaseId, after, failure))
        return false;
    std::string fromId = options.from;
    if (fromId.empty())
        fromId = releaseBefore(tree, options, after.id);
    if (fromId.empty())
        return failure.set(ExitCode::BadRelease, "branch " + options.branch +
                                                     " has no release before " + after.id +
                                                     "; name one with --from");
    Release before;
    if (!readRelease(tree, options, fromId, before, failure))
        return false;
    const Changes changes = compareLists(before.entries, after.entries);
    std::map<std::string, const ManifestEntry*> old;
    for (const ManifestEntry& entry : before.entries)
        old[entry.filename] = &entry;
    std::uint64_t download = 0, whole = 0;
    for (const ManifestEntry& entry : after.entries) {
        if (entry.shouldBeRemoved)
            continue;
        const auto found = old.find(entry.filename);
        const ManifestEntry* was = found == old.end() ? nullptr : found->second;
        if (was && was->md5 == entry.md5)
            continue;  // the user has it
        whole += entry.size.value_or(0);
        download += downloadBytes(tree, was, entry);
    }
    if (options.json) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("diff");
        writer.Key("branch");
        writer.String(options.branch.c_str());
        writer.Key("from");
        writer.String(before.id.c_str());
        writer.Key("to");
        writer.String(after.id.c_str());
        jsonNames(writer, "added", changes.added);
        jsonNames(writer, "changed", changes.changed);
        jsonNames(writer, "removed", changes.removed);
        writer.Key("bytes_changed");
        writer.Uint64(whole);
        writer.Key("bytes_download");
        writer.Uint64(download);
        writer.EndObject();
        out << buffer.GetString() << "\n";
        return true;
    }
    out << "branch " << options.branch << ": release " << before.id << " to " << after.id << "\n";
    for (const auto& [word, names] :
         {std::pair{"add   ", &changes.added}, std::pair{"change", &changes.changed},
          std::pair{"remove", &changes.removed}})
        for (const std::string& name : *names)
            out << "  " << word << "  " << name << "\n";
    out << changes.added.size() << " added, " << changes.changed.size() << " changed, "
        << changes.removed.size() << " removed; " << byteText(whole)
        << " of new or changed files, of which a user holding " << before.id << " downloads "
        << byteText(download) << "\n";
    return true;
}

}  // namespace publish
