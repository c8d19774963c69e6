#pragma once
// What a release costs its users rather than the store: the bytes an updater that holds the
// branch's previous release downloads to reach the new one. A changed large file with a
// chunk index on both sides costs its index and the chunks the old version lacks; any other
// changed or added file costs its size.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/publish/manifest_json.h"

namespace publish {

// before: the live list the users hold (empty for a new branch); after: the new one.
// sources: a release file's path by its name, for the index of content not stored yet (a
// dry run). Indexes are read from the tree where it has them.
std::uint64_t bytesToDownload(const std::filesystem::path& tree,
                              const std::vector<ManifestEntry>& before,
                              const std::vector<ManifestEntry>& after,
                              const std::map<std::string, std::filesystem::path>& sources);

}  // namespace publish
