#include "updater/tasks/patch_work.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "app/log.h"
#include "net/file_chunks.h"
#include "net/file_request.h"
#include "net/response_sink.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

// Adjacent missing chunks are fetched in one request up to this much: fewer requests, while a
// failed one costs little to fetch again with the whole file.
constexpr std::uint64_t kMaxRangeBytes = 8 * 1024 * 1024;
// Adjacent chunks that also lie together in the old copy are copied in one read up to this.
// Reads and writes stay small enough that what was read is still in the core's cache when it
// is written and hashed: 4 MiB blocks made a patch a third slower than these.
constexpr std::uint64_t kMaxCopyBytes = 128 * 1024;
// The old copy is searched in spans of this size, each by whichever thread takes it.
constexpr std::uint64_t kSpanBytes = 32 * 1024 * 1024;
// After this many chunks in a row not found at their place, the rest of the span is left to
// the chunker: the content has moved (an edit that long is rare), and digests taken at the
// old places would be wasted.
constexpr std::size_t kMaxMissesInPlace = 8;
// A cut that goes on from the span before starts this far before the span: long before the
// chunk that reaches into the span (at most kMaxChunk). A chunk the cut misses is only fetched.
constexpr std::uint64_t kSpanLeadIn = 1024 * 1024;
// The new file is built in pieces of about this size, each by whichever thread takes it.
constexpr std::uint64_t kPieceBytes = 16 * 1024 * 1024;
constexpr std::size_t kReadBytes = 128 * 1024;

bool readAt(std::istream& file, std::uint64_t offset, std::uint64_t length, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(length));
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(bytes.data(), static_cast<std::streamsize>(length));
    return file && static_cast<std::uint64_t>(file.gcount()) == length;
}

// The bytes of a range, handed to the whole file's digest as they are written.
class DigestFeed final : public ResponseSink {
public:
    DigestFeed(InOrderDigest& digest, InOrderDigest::Room& room, std::uint64_t offset)
        : digest_(digest), room_(room), offset_(offset) {}

    bool write(const char* data, std::size_t size) override {
        digest_.add(room_, offset_, data, size);
        offset_ += size;
        return true;
    }

private:
    InOrderDigest& digest_;
    InOrderDigest::Room& room_;
    std::uint64_t offset_;
};

bool hasDigest(const char* data, std::size_t size, const std::array<unsigned char, 32>& digest) {
    net::Sha256 sha256;
    sha256.update(data, size);
    return sha256.finish() == digest;
}

}  // namespace

PatchWork::PatchWork(Target target, net::ChunkIndex wanted)
    : target_(std::move(target)), wanted_(std::move(wanted)) {
    std::error_code error;
    oldSize_ = fs::file_size(target_.oldCopy, error);
    if (error)
        oldSize_ = 0;  // its reading fails and says so
    const std::uint64_t longer = std::max(oldSize_, wanted_.fileSize);
    spans_.resize(std::max<std::uint64_t>(1, (longer + kSpanBytes - 1) / kSpanBytes));
    ready_.assign(wanted_.chunks.size(), 0);
    inPlace_.assign(wanted_.chunks.size(), 0);
}

bool PatchWork::begin() {
    std::error_code error;
    // The name is known in advance: whatever is there (a link too) goes, never followed.
    fs::remove(target_.temporary, error);
    std::ofstream created(target_.temporary, std::ios::binary | std::ios::trunc);
    if (!created) {
        LOG_WARNING << "Failed to open file " << target_.temporary;
        return false;
    }
    return true;
}

bool PatchWork::run(UpdaterAPIJson& client, const std::atomic<bool>& interrupted) {
    // However run() leaves, a helper is never left waiting and nothing writes into the file
    // once the caller has it back.
    struct EndOnExit {
        PatchWork& work;
        ~EndOnExit() {
            std::unique_lock<std::mutex> guard(work.lock_);
            work.stage_ = Stage::kEnded;
            work.failed_ = true;  // a helper still inside a piece stops at its next chunk
            work.changed_.notify_all();
            work.digest_.abandon();  // nor waits for room
            work.changed_.wait(guard, [&] { return work.busy_ == 0; });
        }
    } end{*this};

    cutSpans(interrupted);
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return spansCut_ == spans_.size(); });
        stage_ = Stage::kFirstRange;
    }
    bool whole = false;
    if (stopped(interrupted) || !prepare() || !fetchFirstRange(client, whole))
        return false;
    if (!whole) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stage_ = Stage::kBuilding;
        }
        changed_.notify_all();
        build(client, interrupted);
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [&] { return busy_ == 0; });
        }
        if (stopped(interrupted))
            return false;
    }
    LOG_INFO << "patched " << target_.filename << ": " << copiedBytes_.load() << " bytes copied, "
             << fetchedBytes_.load() << " fetched";
    // Every byte was hashed in order as it was written: the file is not read back.
    if (!whole &&
        (digest_.hashedBytes() != target_.size || digest_.finishHex() != target_.sha256)) {
        LOG_WARNING << "the patched " << target_.filename << " is not the listed content";
        return false;
    }
    return true;
}

void PatchWork::help(UpdaterAPIJson& client, const std::atomic<bool>& interrupted) {
    cutSpans(interrupted);
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return stage_ == Stage::kBuilding || stage_ == Stage::kEnded; });
        if (stage_ == Stage::kEnded)
            return;
    }
    build(client, interrupted);
}

bool PatchWork::stopped(const std::atomic<bool>& interrupted) const {
    return interrupted || failed_;
}

void PatchWork::cutSpans(const std::atomic<bool>& interrupted) {
    for (;;) {
        std::size_t span = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stage_ != Stage::kCutting || nextSpan_ == spans_.size())
                return;
            span = nextSpan_++;
        }
        const bool cut = !stopped(interrupted) && cutSpan(span);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!cut)
                failed_ = true;
            ++spansCut_;
        }
        changed_.notify_all();
    }
}

bool PatchWork::cutSpan(std::size_t span) {
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    const std::uint64_t start = span * kSpanBytes;
    const bool last = span + 1 == spans_.size();
    const auto startsBefore = [&](std::uint64_t offset) {
        return std::partition_point(chunks.begin(), chunks.end(),
                                    [&](const net::FileChunk& c) { return c.offset < offset; }) -
               chunks.begin();
    };
    // The span's share of the new file: the chunks that start in it.
    const auto first = static_cast<std::size_t>(startsBefore(start));
    const auto end =
        last ? chunks.size() : static_cast<std::size_t>(startsBefore(start + kSpanBytes));
    const std::uint64_t from = first < chunks.size() ? chunks[first].offset : wanted_.fileSize;
    std::uint64_t to = end > first ? chunks[end - 1].offset + chunks[end - 1].length : from;
    if (last)
        to = std::max(to, oldSize_);  // and what the old copy holds past the new file's end
    std::ifstream old;
    if (!openOld(old))
        return false;
    std::vector<net::FileChunk>& found = spans_[span];
    // Most of a file usually stays where it was: each chunk is looked for at its own place
    // first, which costs a digest and no cutting.
    std::uint64_t gapFrom = from;
    std::string bytes;
    std::size_t misses = 0;
    for (std::size_t i = first; i < end && misses < kMaxMissesInPlace; ++i) {
        const net::FileChunk& chunk = chunks[i];
        if (chunk.offset + chunk.length > oldSize_)
            break;
        if (!readAt(old, chunk.offset, chunk.length, bytes)) {
            LOG_WARNING << "the old copy of " << target_.filename << " could not be read";
            return false;
        }
        if (!hasDigest(bytes.data(), bytes.size(), chunk.sha256)) {
            ++misses;
            continue;
        }
        misses = 0;
        if (!cutGap(old, gapFrom, chunk.offset, gapFrom == from && span > 0, found))
            return false;
        found.push_back(chunk);
        inPlace_[i] = 1;
        gapFrom = chunk.offset + chunk.length;
    }
    // What did not stay in place may have moved: the chunker finds it wherever it went.
    return cutGap(old, gapFrom, std::min(to, oldSize_), gapFrom == from && span > 0, found);
}

bool PatchWork::openOld(std::ifstream& old) const {
    old.open(target_.oldCopy, std::ios::binary);
    if (!old) {
        LOG_WARNING << "the old copy of " << target_.filename << " could not be read";
        return false;
    }
    return true;
}

bool PatchWork::openFiles(std::ifstream& old, std::fstream& out) const {
    if (!openOld(old))
        return false;
    out.open(target_.temporary, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) {
        LOG_WARNING << "Failed to open file " << target_.temporary;
        return false;
    }
    return true;
}

bool PatchWork::cutGap(std::ifstream& old, std::uint64_t from, std::uint64_t to, bool leadIn,
                       std::vector<net::FileChunk>& found) {
    if (from >= to)
        return true;
    // A gap that goes on from the span before starts its cut earlier: a cut started anywhere
    // falls in step with the file's own cuts within a few chunks.
    const std::uint64_t begin = leadIn ? from - std::min(from, kSpanLeadIn) : from;
    old.clear();
    old.seekg(static_cast<std::streamoff>(begin));
    net::ChunkIndexer indexer;
    std::string buffer(kReadBytes, '\0');
    for (std::uint64_t at = begin; at < to;) {
        const auto want = std::min<std::uint64_t>(buffer.size(), to - at);
        old.read(buffer.data(), static_cast<std::streamsize>(want));
        if (!old || static_cast<std::uint64_t>(old.gcount()) != want) {
            LOG_WARNING << "the old copy of " << target_.filename << " could not be read";
            return false;
        }
        indexer.update(reinterpret_cast<const unsigned char*>(buffer.data()),
                       static_cast<std::size_t>(want));
        at += want;
    }
    for (net::FileChunk chunk : indexer.finish().chunks) {
        chunk.offset += begin;
        found.push_back(chunk);
    }
    return true;
}

bool PatchWork::prepare() {
    if (failed_)
        return false;  // logged where the cut failed
    for (const std::vector<net::FileChunk>& span : spans_)
        for (const net::FileChunk& chunk : span)
            held_.emplace(chunk.sha256, Place{chunk.offset, chunk.length});
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    for (std::size_t i = 0; i < chunks.size();) {
        Piece piece;
        piece.first = i;
        std::uint64_t bytes = 0;
        while (i < chunks.size() && bytes < kPieceBytes)
            bytes += chunks[i++].length;
        piece.end = i;
        pieces_.push_back(piece);
    }
    return true;
}

bool PatchWork::isHeld(std::size_t chunk) const {
    return held_.count(wanted_.chunks[chunk].sha256) > 0;
}

bool PatchWork::heldAt(std::size_t chunk, Place& place) const {
    const net::FileChunk& wanted = wanted_.chunks[chunk];
    if (inPlace_[chunk]) {
        place = Place{wanted.offset, wanted.length};
        return true;
    }
    const auto found = held_.find(wanted.sha256);
    if (found == held_.end())
        return false;
    place = found->second;
    return true;
}

std::size_t PatchWork::missingRunEnd(std::size_t first, std::size_t limit) const {
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    std::size_t end = first + 1;
    std::uint64_t bytes = chunks[first].length;
    while (end < limit && !isHeld(end) && !ready_[end] &&
           bytes + chunks[end].length <= kMaxRangeBytes)
        bytes += chunks[end++].length;
    return end;
}

bool PatchWork::fetchFirstRange(UpdaterAPIJson& client, bool& whole) {
    const std::size_t count = wanted_.chunks.size();
    std::size_t first = 0;
    while (first < count && isHeld(first))
        ++first;
    if (first == count)
        return true;  // nothing to fetch
    const std::size_t end = missingRunEnd(first, count);
    if (!fetchRun(client, first, end, true, whole))
        return false;
    std::fill(ready_.begin() + static_cast<std::ptrdiff_t>(first),
              ready_.begin() + static_cast<std::ptrdiff_t>(end), 1);
    return true;
}

void PatchWork::build(UpdaterAPIJson& client, const std::atomic<bool>& interrupted) {
    for (;;) {
        std::size_t piece = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stage_ != Stage::kBuilding || failed_ || nextPiece_ == pieces_.size())
                return;
            piece = nextPiece_++;
            ++busy_;
        }
        const bool built = buildPiece(client, pieces_[piece], interrupted);
        {
            std::lock_guard<std::mutex> guard(lock_);
            --busy_;
            if (!built)
                failed_ = true;
        }
        changed_.notify_all();
        // The other thread may wait for room that only this piece's bytes would free.
        if (!built)
            digest_.abandon();
    }
}

bool PatchWork::buildPiece(UpdaterAPIJson& client, const Piece& piece,
                           const std::atomic<bool>& interrupted) {
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    // Written at each chunk's place; ranges are written by the transfer's own handle.
    std::ifstream old;
    std::fstream out;
    if (!openFiles(old, out))
        return false;
    std::string buffer;
    for (std::size_t i = piece.first; i < piece.end;) {
        // Copying a large file takes a while; a transfer ends on its own.
        if (stopped(interrupted))
            return false;
        if (ready_[i]) {
            ++i;
            continue;
        }
        Place from;
        if (!heldAt(i, from)) {
            const std::size_t end = missingRunEnd(i, piece.end);
            bool whole = false;
            if (!fetchRun(client, i, end, false, whole))
                return false;
            i = end;
            continue;
        }
        // The chunks after it that follow it in the old copy too are copied with it.
        std::uint64_t bytes = from.length;
        std::size_t end = i + 1;
        Place next;
        while (end < piece.end && !ready_[end] && heldAt(end, next) &&
               next.offset == from.offset + bytes && next.length == chunks[end].length &&
               bytes + chunks[end].length <= kMaxCopyBytes)
            bytes += chunks[end++].length;
        InOrderDigest::Room room;
        if (!digest_.reserve(chunks[i].offset, bytes, room))
            return false;  // the work failed elsewhere
        // The old copy may have changed since it was cut: the digest of the whole new file
        // tells.
        if (from.length != chunks[i].length || !readAt(old, from.offset, bytes, buffer)) {
            digest_.release(room);
            LOG_WARNING << "the old copy of " << target_.filename << " could not be read";
            return false;
        }
        out.seekp(static_cast<std::streamoff>(chunks[i].offset));
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (!out) {
            digest_.release(room);
            LOG_WARNING << "Failed to write file " << target_.temporary;
            return false;
        }
        digest_.add(room, chunks[i].offset, buffer.data(), buffer.size());
        copiedBytes_ += bytes;
        i = end;
    }
    out.close();
    if (!out) {
        LOG_WARNING << "Failed to write file " << target_.temporary;
        return false;
    }
    return true;
}

bool PatchWork::fetchRun(UpdaterAPIJson& client, std::size_t first, std::size_t end, bool alone,
                         bool& whole) {
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    const std::uint64_t from = chunks[first].offset;
    const std::uint64_t to = chunks[end - 1].offset + chunks[end - 1].length - 1;
    net::FileRequest request;
    request.digest = net::DigestKind::kSha256;
    request.maxBytes = target_.size;
    request.range = net::ByteRange{from, to};
    // Each chunk is checked while it streams into the file: nothing is read back.
    request.rangeChunks.assign(chunks.begin() + static_cast<std::ptrdiff_t>(first),
                               chunks.begin() + static_cast<std::ptrdiff_t>(end));
    // The room is taken before the transfer starts: a transfer never waits in its callback.
    InOrderDigest::Room room;
    if (!digest_.reserve(from, to + 1 - from, room))
        return false;  // the work failed elsewhere
    DigestFeed feed(digest_, room, from);
    request.rangeCopy = &feed;
    net::FileResult result;
    const bool fetched = client.requestFile(target_.url, target_.temporary, request, result);
    digest_.release(room);
    if (!fetched) {
        LOG_WARNING << "bytes " << from << "-" << to << " of " << target_.filename
                    << " could not be fetched, or a chunk of them arrived wrong";
        return false;
    }
    fetchedBytes_ += result.bytes;
    if (result.whole) {
        whole = true;
        if (!alone) {
            // Another thread may have written into the file meanwhile.
            LOG_WARNING << "the whole of " << target_.filename
                        << " came for a range after other ranges had come";
            return false;
        }
        if (result.bytes != target_.size || result.digestHex != target_.sha256) {
            LOG_WARNING << "the patched " << target_.filename << " is not the listed content";
            return false;
        }
        return true;
    }
    if (result.bytes != to + 1 - from) {
        LOG_WARNING << "bytes " << from << "-" << to << " of " << target_.filename
                    << " arrived short";
        return false;
    }
    return true;
}

}  // namespace updater::tasks
