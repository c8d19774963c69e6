#pragma once
// Patching a file from its old copy: the new content is built from the chunks the old copy
// already holds (copied) and the ones it lacks (fetched by range), as the file's chunk index
// lists them. Only what changed crosses the network.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "net/updater_api_json.h"
#include "updater/states/file_job.h"

namespace updater::tasks {

class PatchWork;

// Whether the job's file may be patched: it lists a chunk index, a SHA-256 and a size of at
// least net::kChunkedFileMinSize, and its old copy is a regular file.
bool canPatch(const states::FileJob& job);

// Hands a patch's shared work to another worker, which runs PatchWork::help when it is free
// (or never); the work outlives the call on its own.
using PostPatchHelper = std::function<void(std::shared_ptr<PatchWork>)>;

// Builds the job's content in temporary (started empty) from the old copy at job.target and
// ranges of job.url, each fetched chunk checked by its SHA-256. A server that answers the
// first range with the whole file (200) has that taken instead. True when temporary then is
// the job's content by size and SHA-256; false (logged) on any failure or mismatch, with
// temporary removed, and the caller downloads the whole file. client is the task's own;
// interrupted (the task's flag, which outlives the call) stops the work between chunks.
// postHelper, when given, lets another worker share the work.
bool patchFile(UpdaterAPIJson& client, const states::FileJob& job,
               const std::filesystem::path& temporary, const std::atomic<bool>& interrupted,
               const PostPatchHelper& postHelper = {});

}  // namespace updater::tasks
