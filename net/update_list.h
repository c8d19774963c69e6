#pragma once
// The release's file list as the version check answers it: the service's wire format only.
// The run's progress on each file lives in the update model.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace updater {

// Where a file's chunk index lies, so a copy that holds an older version can be patched.
struct ChunkIndexRef {
    std::string url;         // absolute
    std::string sha256;      // of the index file's bytes: 64 lower-case hexadecimal digits
    std::uint64_t size = 0;  // of the index file
};

// Where a file's content is also served as one zstd frame, for a whole download that sends
// fewer bytes; the plain form stays at the entry's url.
struct CompressedRef {
    std::string url;         // absolute
    std::uint64_t size = 0;  // of the frame: caps its body
};

// Where a chunked file's chunk pack lies (each chunk compressed on its own, when that shrinks
// it) and its pack index, so a patch's ranges fetch compressed chunks.
struct ChunkPackRef {
    std::string url;          // absolute, of the pack
    std::string indexUrl;     // absolute, of the pack index
    std::string indexSha256;  // of the pack index's bytes: 64 lower-case hexadecimal digits
    std::uint64_t indexSize = 0;
};

// A delta that turns an earlier version of a file (its base) into the listed one; applied
// only to a local copy of the base's size and SHA-256 (net/delta_sink.h).
struct DeltaRef {
    std::string baseSha256;      // "base": 64 lower-case hexadecimal digits
    std::uint64_t baseSize = 0;  // "base_size"
    std::string url;             // absolute
    std::uint64_t size = 0;      // of the delta: caps its download
};

// One file of the release, as the service listed it.
struct FileEntry {
    bool mayBeModified = false;
    bool mayBeRemoved = false;
    bool shouldBeRemoved = false;
    std::string url;
    std::string filename;  // relative to the installation folder, as the service sent it
    std::string md5;       // 32 lower-case hexadecimal digits
    std::string sha256;    // 64 lower-case hexadecimal digits, or empty when not listed
    std::string accessMode;
    std::optional<std::uint64_t> size;      // bytes, when the list gives it: caps the download
    std::optional<ChunkIndexRef> chunks;    // when the list names the file's chunk index
    std::optional<CompressedRef> zstd;      // when the list names a compressed copy
    std::optional<ChunkPackRef> chunkPack;  // with chunks: when the list names a chunk pack
    // When the list names the block sums of the chunks (net/block_sums.h), in the form of
    // chunks: they are fetched by range, so only their size is checked before use.
    std::optional<ChunkIndexRef> blocks;
    std::vector<DeltaRef> deltas;  // from earlier versions, when the list names any
};

// A staged rollout named by a signed live list: installations inside the share take the
// candidate list at list (a path from the server's base URL) whose bytes have sha256.
struct ListRollout {
    std::string releaseId;
    std::string list;
    std::string sha256;    // 64 lower-case hexadecimal digits
    unsigned percent = 0;  // 0 to 100
    bool halted = false;   // no installation joins; those that took it keep it
};

struct UpdateList {
    bool updateRequired = false;
    std::vector<FileEntry> files;  // in the order of the answer
    // The envelope's binding and order: the product (before the branch's rule is applied)
    // and branch it is for, the branch's list counter, its publication time and expiry
    // (seconds since the epoch), when given; envelopeMalformed when any of them is there with
    // another type. Only a signed list is held to them.
    std::optional<std::string> product;
    std::optional<std::string> branch;
    std::optional<std::uint64_t> version;
    std::optional<std::uint64_t> published;
    std::optional<std::uint64_t> expires;
    std::optional<std::string> releaseId;
    std::optional<ListRollout> rollout;  // "rollout", on a live list
    bool rolloutCandidate = false;       // "rollout_candidate": taken only through a rollout
    bool envelopeMalformed = false;
};

}  // namespace updater
