#pragma once
// The JSON answers of the published tree, in the service's envelope with "status" 1.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace publish {

// Where a large file's chunk index is served, and what it must be.
struct ChunkIndexRef {
    std::string url;
    std::string sha256;  // of the index's bytes
    std::uint64_t size = 0;
};

// Where a file's content is served as one zstd frame, and that frame's size.
struct CompressedRef {
    std::string url;
    std::uint64_t size = 0;
};

// Where a large file's chunk pack and its index are served, and what the index must be.
struct ChunkPackRef {
    std::string url;
    std::string indexUrl;
    std::string indexSha256;
    std::uint64_t indexSize = 0;
};

// A delta that turns an earlier version of a file (its base) into this one.
struct DeltaRef {
    std::string base;            // "base": the base's SHA-256
    std::uint64_t baseSize = 0;  // "base_size"
    std::string url;             // "url"
    std::uint64_t size = 0;      // "size": of the delta
    std::string sha256;          // "sha256": of the delta's bytes
    std::string releaseId;       // not listed: the newest release of the base, for reports
};

struct ManifestEntry {
    std::string filename;
    std::string url;
    std::string md5;
    std::string accessMode;
    bool mayBeModified = false;
    bool shouldBeRemoved = false;
    std::optional<std::uint64_t> size;  // bytes of a release file; none for a removal
    std::string sha256;  // 64 lower-case hex digits of a release file; empty for a removal
    std::optional<ChunkIndexRef> chunks;    // a large release file's chunk index
    std::optional<ChunkIndexRef> blocks;    // and the block sums of its chunks, in the same form
    std::optional<CompressedRef> zstd;      // its compressed copy, when it saves enough
    std::optional<ChunkPackRef> chunkPack;  // with chunks: its chunks compressed
    std::vector<DeltaRef> deltas;           // a large changed file's deltas from earlier versions
};

// A staged rollout, carried by a branch's live list: installations inside the share take the
// candidate list instead, which the rollout pins by its SHA-256. Covered by the live list's
// signature, share included, so no mirror moves an installation into or out of it.
struct RolloutRef {
    std::string releaseId;  // "release_id": the candidate's release
    std::string list;       // "list": "updater/rollout/<sha256>.json", from the server's base
    std::string sha256;     // "sha256": of the candidate list's exact bytes
    unsigned percent = 0;   // "percent": the share of installations, 0 to 100
    bool halted = false;    // "halted": none joins any more; those that took it keep it
};

// The envelope of a file list: what it is for and where it stands in its branch's order, and
// (signed lists) when it was published and when it stops being valid, in seconds since the
// epoch. An updater with keys refuses a list whose product or branch is not the one it asked
// for, or whose version is below the one it recorded for the branch.
struct ListEnvelope {
    std::string releaseId;      // "release_id"; not written when empty
    std::string product;        // "product": the base product name, never its MD5 form
    std::string branch;         // "branch", as given with --branch
    std::uint64_t version = 0;  // "version": counts up over the branch's lists; 0 = none
    std::optional<std::uint64_t> published;
    std::optional<std::uint64_t> expires;
    std::optional<RolloutRef> rollout;  // "rollout": a live list's staged rollout
    // "rollout_candidate": true on a rollout's candidate list, which an updater takes only
    // through the live list's "rollout", never as the live list itself.
    bool rolloutCandidate = false;
};

std::string serverListJson(const std::vector<std::string>& servers);

// The servers of a server list this tool wrote; false when text is not one.
bool readServerListJson(const std::string& text, std::vector<std::string>& servers);

// Every member is written, flags included: the updater reads a missing flag as true. The
// envelope's members go beside "status" and "response"; product, branch and version whenever
// they are set, the times when the envelope has them.
std::string manifestJson(const std::vector<ManifestEntry>& entries,
                         const ListEnvelope& envelope = {});

// The entries and envelope of a file list this tool wrote (members it lacks stay empty or 0);
// false when text is not one.
bool readManifestJson(const std::string& text, std::vector<ManifestEntry>& entries,
                      ListEnvelope& envelope);
// The same with only the release id (empty when it has none).
bool readManifestJson(const std::string& text, std::vector<ManifestEntry>& entries,
                      std::string& releaseId);

}  // namespace publish
