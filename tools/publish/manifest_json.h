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

struct ManifestEntry {
    std::string filename;
    std::string url;
    std::string md5;
    std::string accessMode;
    bool mayBeModified = false;
    bool shouldBeRemoved = false;
    std::optional<std::uint64_t> size;  // bytes of a release file; none for a removal
    std::string sha256;  // 64 lower-case hex digits of a release file; empty for a removal
    std::optional<ChunkIndexRef> chunks;  // a large release file's chunk index
};

// The envelope's times of a signed list, seconds since the epoch: when it was published (the
// updater refuses a list older than the one it installed) and when it stops being valid.
struct ListTimes {
    std::optional<std::uint64_t> published;
    std::optional<std::uint64_t> expires;
};

std::string serverListJson(const std::vector<std::string>& servers);

// The servers of a server list this tool wrote; false when text is not one.
bool readServerListJson(const std::string& text, std::vector<std::string>& servers);

// Every member is written, flags included: the updater reads a missing flag as true. The
// release id is an envelope member beside "status" and "response", which the updater ignores;
// so are "published" and "expires" when times has them.
std::string manifestJson(const std::vector<ManifestEntry>& entries, const std::string& releaseId,
                         const ListTimes& times = {});

// The entries and release id (empty when it has none) of a file list this tool wrote; false
// when text is not one.
bool readManifestJson(const std::string& text, std::vector<ManifestEntry>& entries,
                      std::string& releaseId);

}  // namespace publish
