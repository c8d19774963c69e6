#include "tools/publish/deltas.h"

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <system_error>

#include "net/chunker.h"
#include "net/delta_limits.h"
#include "net/delta_sink.h"
#include "net/sha256.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/tree_access.h"
#include "tools/publish/tree_files.h"

namespace publish {
namespace fs = std::filesystem;
namespace {

// Patch mode at a level chosen for ratio, a delta being made once and fetched by many: the
// optimal parser (19) where base and file together stay within kRatioLevelBytes; beyond,
// and when it finds nothing, the lazy matcher (9). Measured: two builds of a 4.5 MiB library
// 420,571 bytes at 19 and 529,916 at 9 in about 2 s; 128 MiB files with 2.5 MiB of edits,
// 2.6 MB in 0.9 s at 9, while 19 took 68 s and matched nothing of the base.
constexpr int kRatioLevel = 19;
constexpr int kFastLevel = 9;
constexpr std::uint64_t kRatioLevelBytes = 64 * 1024 * 1024;

bool deltaSized(std::uint64_t size) {
    return size >= net::kChunkedFileMinSize && size <= net::kMaxDeltaFileSize;
}

// Hashes what a delta decodes to.
class DigestSink final : public ResponseSink {
public:
    bool write(const char* data, std::size_t size) override {
        digest_.update(data, size);
        return true;
    }
    std::string finishHex() { return digest_.finishHex(); }

private:
    net::Sha256 digest_;
};

struct FreeCompressor {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// The window a frame needs to reach from the end of target back over base, within the
// updater's limit.
int windowLogFor(std::uint64_t bytes) {
    int log = 10;
    while (log < net::kMaxDeltaWindowLog && (std::uint64_t{1} << log) < bytes)
        ++log;
    return log;
}

}  // namespace

DeltaBases::DeltaBases(const fs::path& tree, const std::vector<HistoryEntry>& history,
                       unsigned releases)
    : tree_(tree) {
    std::set<std::string> seen;
    for (auto entry = history.rbegin(); entry != history.rend() && seen.size() < releases;
         ++entry) {
        if (!seen.insert(entry->id).second)
            continue;  // an older copy of a release (resigned): the same files
        std::vector<ManifestEntry> files;
        std::string id;
        Failure unreadable;
        if (!readList(entry->path, files, id, unreadable))
            continue;  // no base from a list that cannot be read; the publish goes on
        for (const ManifestEntry& file : files) {
            if (file.shouldBeRemoved || file.sha256.size() != 64 || !file.size ||
                !deltaSized(*file.size))
                continue;
            std::vector<DeltaBase>& versions = byName_[file.filename];
            const bool known =
                std::any_of(versions.begin(), versions.end(),
                            [&](const DeltaBase& b) { return b.sha256 == file.sha256; });
            if (!known)
                versions.push_back({entry->id, file.md5, file.sha256, *file.size});
        }
    }
}

std::vector<DeltaBase> DeltaBases::of(const std::string& name, const std::string& sha256) const {
    std::vector<DeltaBase> bases;
    const auto found = byName_.find(name);
    if (found == byName_.end())
        return bases;
    for (const DeltaBase& base : found->second) {
        std::error_code code;
        const fs::path stored = tree_ / storedFileName(base.md5);
        if (base.sha256 != sha256 && fs::is_regular_file(fs::symlink_status(stored, code)) &&
            fs::file_size(stored, code) == base.size)
            bases.push_back(base);
    }
    return bases;
}

bool encodeDelta(std::string_view base, std::string_view target, std::string& delta, int level) {
    const std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
    if (!context)
        return false;
    ZSTD_CCtx* c = context.get();
    const int windowLog = windowLogFor(base.size() + target.size());
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1)) ||
        ZSTD_isError(ZSTD_CCtx_refPrefix(c, base.data(), base.size())))
        return false;
    delta.resize(ZSTD_compressBound(target.size()));
    const std::size_t size =
        ZSTD_compress2(c, delta.data(), delta.size(), target.data(), target.size());
    if (ZSTD_isError(size))
        return false;
    delta.resize(size);
    return true;
}

bool deltaMakes(std::string_view base, std::string_view delta, std::uint64_t size,
                const std::string& sha256) {
    DigestSink digest;
    DeltaSink decoder(digest, base, size);
    return decoder.begin(200, {}) && decoder.write(delta.data(), delta.size()) &&
           decoder.complete() && digest.finishHex() == sha256;
}

bool storeDeltas(const fs::path& tree, const fs::path& temporaries, const std::string& filesUrl,
                 const StoredContent& content, const fs::path& source,
                 const std::vector<DeltaBase>& bases, bool dryRun, std::vector<DeltaRef>& refs,
                 Failure& failure) {
    refs.clear();
    if (bases.empty() || !deltaSized(content.size))
        return true;
    std::string target;
    Failure unread;
    const fs::path stored = tree / storedFileName(content.md5);
    std::error_code code;
    const fs::path& from = dryRun && !fs::exists(stored, code) ? source : stored;
    if (!readTextFile(from, target, failure))
        return false;
    if (target.size() != content.size || net::sha256Hex(target) != content.sha256)
        return failure.set(ExitCode::Changed,
                           from.string() + " is no longer the content it was when stored");
    for (const DeltaBase& base : bases) {
        std::string old, delta, kept;
        if (!readTextFile(tree / storedFileName(base.md5), old, unread) || old.size() != base.size)
            continue;
        const std::string name = storedDeltaName(content.md5, base.sha256, content.sha256);
        // One stored already is used when it makes this content from this base.
        const bool reuse = readTextFile(tree / name, kept, unread) &&
                           deltaMakes(old, kept, content.size, content.sha256);
        const bool ratio = old.size() + target.size() <= kRatioLevelBytes;
        if (reuse)
            delta.swap(kept);
        else if (!encodeDelta(old, target, delta, ratio ? kRatioLevel : kFastLevel) ||
                 (ratio && delta.size() >= content.size &&
                  !encodeDelta(old, target, delta, kFastLevel)))
            return failure.set(ExitCode::Io, "zstd cannot make the delta " + name);
        if (delta.size() >= content.size)
            continue;  // the whole file costs less
        if (!reuse && !dryRun) {
            fs::path temporary;
            if (!writeTemporaryText(temporaries, delta, temporary, failure) ||
                !putInPlace(temporary, tree / name, failure))
                return false;
        }
        refs.push_back({base.sha256, base.size, filesUrl + "/" + name, delta.size(),
                        net::sha256Hex(delta), base.releaseId});
    }
    return true;
}

}  // namespace publish
