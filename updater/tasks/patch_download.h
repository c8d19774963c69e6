#pragma once
// Patching a file from its old copy: the new content is built from the chunks the old copy
// already holds (copied) and the ones it lacks (fetched by range), as the file's chunk index
// lists them. Only what changed crosses the network.

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "net/updater_api_json.h"
#include "updater/states/file_job.h"

namespace updater::tasks {

// Whether the job's file may be patched: it lists a chunk index, a SHA-256 and a size of at
// least net::kChunkedFileMinSize, and its old copy is a regular file.
bool canPatch(const states::FileJob& job);

// Builds the job's content in temporary (started empty) from the old copy at job.target and
// ranges of job.url, each chunk checked by its SHA-256 as it is copied or arrives. A server
// that answers a range with the whole file (200) has that taken instead. True when temporary
// then is the job's content by size and SHA-256; false (logged) on any failure or mismatch,
// with temporary removed, and the caller downloads the whole file. client is the task's own;
// interrupted (the task's flag, which outlives the call) stops the copying between chunks.
bool patchFile(UpdaterAPIJson& client, const states::FileJob& job,
               const std::filesystem::path& temporary, const std::atomic<bool>& interrupted);

}  // namespace updater::tasks
