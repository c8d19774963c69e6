#pragma once
// What a release costs its users rather than the store: the bytes an updater that holds an
// earlier release downloads to reach the new one, file by file, and the way it takes. A
// changed file with a delta from the held version costs the delta; else a large file with a
// chunk index on both sides costs its index and the chunks the old version lacks; any other
// changed or added file costs its size.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/publish/manifest_json.h"

namespace publish {

enum class DownloadWay { kWhole, kChunkPatch, kDelta };

// "whole", "chunk patch", "delta".
const char* downloadWayText(DownloadWay way);

// One new or changed file of the new release.
struct FileDownload {
    std::string name;
    DownloadWay way = DownloadWay::kWhole;
    std::uint64_t bytes = 0;  // what the user downloads
    std::uint64_t size = 0;   // the file's size
    // The deltas for the holders of other releases, when the list's entries know them
    // (a publish): release id and bytes.
    std::vector<std::pair<std::string, std::uint64_t>> otherDeltas;
};

struct DownloadEstimate {
    std::uint64_t bytes = 0;
    std::vector<FileDownload> files;  // in the new list's order
};

// before: the list the users hold (empty for a new branch); after: the new one. sources: a
// release file's path by its name, for the index of content not stored yet (a dry run).
// Indexes are read from the tree where it has them.
DownloadEstimate estimateDownload(const std::filesystem::path& tree,
                                  const std::vector<ManifestEntry>& before,
                                  const std::vector<ManifestEntry>& after,
                                  const std::map<std::string, std::filesystem::path>& sources);

}  // namespace publish
