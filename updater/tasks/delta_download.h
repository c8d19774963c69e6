#pragma once
// Applying a file's delta from an earlier release: when the local copy is the delta's base,
// the delta is fetched and decoded against it while it streams, and the result is checked as
// any download. It comes before the chunk patch, which comes before the whole download.

#include <filesystem>
#include <string>

#include "net/update_list.h"
#include "net/updater_api_json.h"
#include "updater/states/file_job.h"

namespace updater::tasks {

// The delta of entry whose base is the local copy (localSha256, as the file check read it),
// or none: the entry must be checked by size and SHA-256, the base and the new version within
// net::kMaxDeltaFileSize, and the delta smaller than the file. Entry outlives the answer.
const DeltaRef* deltaFor(const FileEntry& entry, const std::string& localSha256);

// Builds the job's content in temporary from its old copy at job.target and delta. The old
// copy is read as the file check read it (a regular file of its own name, no link followed)
// and must have the base's size. True when temporary then holds the job's content by size and
// SHA-256; false (logged) otherwise, with temporary removed. client is the task's own.
bool applyDelta(UpdaterAPIJson& client, const states::FileJob& job, const DeltaRef& delta,
                const std::filesystem::path& temporary);

}  // namespace updater::tasks
