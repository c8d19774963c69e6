/*
 * Chooses a delta that fits the local copy and builds the new content from it. deltaFor decides
 * from the list entry and the local digest alone, without touching a file. applyDelta then loads
 * the old copy into memory, has the client decode the delta against it into the temporary file,
 * and accepts the result only when both size and digest match the entry. The file at job.target is
 * only read.
 */
#include "updater/tasks/delta_download.h"

#include <algorithm>
#include <system_error>

#include "app/log.h"
#include "net/delta_limits.h"
#include "platform/installed_file.h"
#include "updater/tasks/file_functions.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

// The whole old copy, which must be exactly size bytes, into base.
bool readBase(const fs::path& path, std::uint64_t size, std::string& base) {
    platform::InstalledFileReader file;
    if (!file.open(path))
        return false;
    // One byte more than expected shows a copy that grew since the check.
    base.resize(static_cast<std::size_t>(size) + 1);
    std::size_t have = 0;
    // A read may return fewer bytes than asked, so it goes on until the buffer is full or the file
    // ends.
    while (have < base.size()) {
        const long long count = file.read(base.data() + have, base.size() - have);
        if (count <= 0) {
            if (count < 0)
                return false;
            break;
        }
        have += static_cast<std::size_t>(count);
    }
    // For a size of 10 the buffer holds 11: a copy that grew fills 11 and one cut to 9 stops at 9,
    // and both are refused.
    if (have != size)
        return false;
    base.resize(have);
    return true;
}

}  // namespace

const DeltaRef* deltaFor(const FileEntry& entry, const std::string& localSha256) {
    // hasStrongCheck has to come before the size is dereferenced, since an entry may have none.
    if (localSha256.empty() || !hasStrongCheck(entry) || *entry.size > net::kMaxDeltaFileSize)
        return nullptr;
    // A delta is worth its fetch only when smaller than the whole download would be.
    const std::uint64_t whole = entry.zstd ? std::min(entry.zstd->size, *entry.size) : *entry.size;
    // The first fit in list order wins, not the smallest. For a file of 1000 bytes with a zstd
    // form of 400, a delta of 399 qualifies and one of 400 does not.
    for (const DeltaRef& delta : entry.deltas)
        if (delta.baseSha256 == localSha256 && delta.baseSize <= net::kMaxDeltaFileSize &&
            delta.size < whole)
            return &delta;
    return nullptr;
}

bool applyDelta(UpdaterAPIJson& client, const states::FileJob& job, const DeltaRef& delta,
                const fs::path& temporary) {
    const FileEntry& entry = *job.entry;
    std::string base;
    if (!readBase(job.target, delta.baseSize, base)) {
        LOG_INFO << "the old copy of " << job.filename << " is no longer the delta's base";
        return false;
    }
    LOG_INFO << "patching " << job.filename << " by a delta of " << delta.size << " bytes";
    net::FileResult result;
    if (!client.requestDelta(delta.url, delta.size, base, *entry.size, temporary, result))
        return false;
    if (result.bytes == *entry.size && result.digestHex == entry.sha256)
        return true;
    LOG_WARNING << "the delta of " << job.filename << " does not make the listed content";
    // The error code form keeps a failed removal from throwing; the answer is false either way.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
}

}  // namespace updater::tasks
