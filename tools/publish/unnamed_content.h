#pragma once
// When stored content stopped being named by the tree's lists. prune removes content only a
// grace period after that, so a download that began from an earlier list still finds it;
// the times of content kept for that reason stay in .publish/unnamed between runs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "tools/publish/failure.h"

namespace publish {

// Stored file name (the last part of files/<xx>/<name>) -> seconds since the epoch.
using UnnamedSince = std::map<std::string, std::int64_t>;

// What the tree recorded; empty when nothing (lines that cannot be read are left out).
UnnamedSince readUnnamedSince(const std::filesystem::path& tree);

// Replaces the record whole (removes it when since is empty).
bool writeUnnamedSince(const std::filesystem::path& tree, const UnnamedSince& since,
                       Failure& failure);

}  // namespace publish
