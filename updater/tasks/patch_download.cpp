#include "updater/tasks/patch_download.h"

#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "app/log.h"
#include "net/chunk_index.h"
#include "net/chunk_pack.h"
#include "net/chunker.h"
#include "net/sha256.h"
#include "platform/file_names.h"
#include "updater/tasks/patch_work.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

bool fetchIndex(UpdaterAPIJson& client, const states::FileJob& job, net::ChunkIndex& index) {
    const ChunkIndexRef& ref = *job.entry->chunks;
    // The index is held in memory: no bigger than the longest one a file of this size has
    // (every chunk but the last at least kMinChunk; 32 bytes of header, 36 per chunk).
    if (ref.size > 32 + 36 * (*job.entry->size / net::kMinChunk + 1)) {
        LOG_WARNING << "the chunk index of " << job.filename << " is listed larger than any";
        return false;
    }
    std::string bytes;
    if (!client.requestSmallFile(ref.url, ref.size, bytes)) {
        LOG_WARNING << "the chunk index of " << job.filename << " could not be fetched";
        return false;
    }
    if (bytes.size() != ref.size || net::sha256Hex(bytes) != ref.sha256) {
        LOG_WARNING << "the chunk index of " << job.filename << " is not the listed one";
        return false;
    }
    if (!net::readChunkIndex(bytes, index) || index.fileSize != *job.entry->size) {
        LOG_WARNING << "the chunk index of " << job.filename << " does not describe its file";
        return false;
    }
    return true;
}

// The chunk pack's index, when the list names one; false (logged) leaves the patch to the
// plain file's ranges.
bool fetchPackIndex(UpdaterAPIJson& client, const states::FileJob& job,
                    const net::ChunkIndex& index, net::ChunkPack& pack) {
    const ChunkPackRef& ref = *job.entry->chunkPack;
    // 20 bytes of header, 5 per chunk.
    std::string bytes;
    if (ref.indexSize != 20 + 5 * index.chunks.size() ||
        !client.requestSmallFile(ref.indexUrl, ref.indexSize, bytes) ||
        bytes.size() != ref.indexSize || net::sha256Hex(bytes) != ref.indexSha256 ||
        !net::readChunkPack(bytes, index, pack)) {
        LOG_WARNING << "the chunk pack of " << job.filename
                    << " is not usable: its chunks come from the file itself";
        return false;
    }
    return true;
}

}  // namespace

bool canPatch(const states::FileJob& job) {
    std::error_code error;
    return job.entry->chunks && !job.entry->sha256.empty() && job.entry->size &&
           *job.entry->size >= net::kChunkedFileMinSize &&
           // The old copy is read: a link there (to a device, say) is replaced, never read.
           !platform::isLink(job.target) && fs::is_regular_file(job.target, error);
}

bool patchFile(UpdaterAPIJson& client, const states::FileJob& job, const fs::path& temporary,
               const std::atomic<bool>& interrupted, const PostPatchHelper& postHelper) {
    net::ChunkIndex wanted;
    bool patched = fetchIndex(client, job, wanted);
    if (patched) {
        PatchWork::Target target;
        target.filename = job.filename;
        target.url = job.entry->url;
        target.oldCopy = job.target;
        target.temporary = temporary;
        target.size = *job.entry->size;
        target.sha256 = job.entry->sha256;
        if (job.entry->blocks) {
            target.blocksUrl = job.entry->blocks->url;
            target.blocksSize = job.entry->blocks->size;
        }
        if (job.entry->chunkPack && fetchPackIndex(client, job, wanted, target.pack))
            target.packUrl = job.entry->chunkPack->url;
        auto work = std::make_shared<PatchWork>(std::move(target), std::move(wanted));
        patched = work->begin();
        if (patched) {
            if (postHelper)
                postHelper(work);
            patched = work->run(client, interrupted);
        }
    }
    if (!patched) {
        std::error_code error;
        fs::remove(temporary, error);
    }
    return patched;
}

}  // namespace updater::tasks
