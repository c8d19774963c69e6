#pragma once
// Deltas from earlier releases: a changed large file gets, for its version in each of the
// branch's last releases, a zstd frame compressed with that version as its prefix, stored
// once beside the content (named by the two SHA-256) and kept only when it is smaller than
// the file. An updater holding one of those versions fetches the delta instead.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/publish/content_store.h"
#include "tools/publish/failure.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/release_history.h"

namespace publish {

// An earlier version of a file that a delta may start from.
struct DeltaBase {
    std::string releaseId;  // the newest of the releases that listed it
    std::string md5;
    std::string sha256;
    std::uint64_t size = 0;
};

// The versions of each file in a branch's last releases, newest release first: read once per
// publish from the branch's history (history, oldest first, as readHistory gives it).
class DeltaBases {
public:
    DeltaBases(const std::filesystem::path& tree, const std::vector<HistoryEntry>& history,
               unsigned releases);

    // The distinct versions of name other than sha256 whose content the tree stores and that
    // are small enough for a delta, newest first.
    std::vector<DeltaBase> of(const std::string& name, const std::string& sha256) const;

private:
    std::filesystem::path tree_;
    std::map<std::string, std::vector<DeltaBase>> byName_;
};

// The delta that turns base into target (the whole zstd frame) at a zstd level; false when
// zstd fails.
bool encodeDelta(std::string_view base, std::string_view target, std::string& delta,
                 int level = 19);

// Whether delta turns base into content of size bytes and SHA-256 sha256.
bool deltaMakes(std::string_view base, std::string_view delta, std::uint64_t size,
                const std::string& sha256);

// The deltas of content (stored in the tree, or in a dry run read from source when it is
// not) from each base, made unless the tree has them and kept when smaller than the content.
// A dry run writes nothing but still tells the deltas and their sizes (url and all).
bool storeDeltas(const std::filesystem::path& tree, const std::filesystem::path& temporaries,
                 const std::string& filesUrl, const StoredContent& content,
                 const std::filesystem::path& source, const std::vector<DeltaBase>& bases,
                 bool dryRun, std::vector<DeltaRef>& refs, Failure& failure);

}  // namespace publish
