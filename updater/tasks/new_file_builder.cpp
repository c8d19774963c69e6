#include "updater/tasks/new_file_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "app/log.h"
#include "net/block_sums.h"
#include "net/chunker.h"
#include "net/file_request.h"
#include "net/response_sink.h"
#include "net/sha256.h"
#include "platform/installed_file.h"
#include "updater/tasks/range_plan.h"

namespace updater::tasks {
namespace {

// Adjacent missing chunks are fetched in one request up to this much: fewer requests, while a
// failed one costs little to fetch again with the whole file.
constexpr std::uint64_t kMaxRangeBytes = 8 * 1024 * 1024;
static_assert(kMaxRangeBytes <= InOrderDigest::kHeldBytes, "a range must fit the digest's room");
// Adjacent chunks that also lie together in the old copy are copied in one read up to this.
// Reads and writes stay small enough that what was read is still in the core's cache when it
// is written and hashed: 4 MiB blocks made a patch a third slower than these.
constexpr std::uint64_t kMaxCopyBytes = 128 * 1024;

// Up to this many missing chunks in a row (an edit of a few hundred KiB) are rebuilt from their
// blocks; of a longer run, this many at each end beside a held chunk: they hold old bytes
// beside new ones, and the chunks after an edit fall back in step with the old copy's cuts
// only within a few chunks. A run with no held chunk beside it is fetched whole: nothing near
// it is known to be old (a file that is entirely new costs no sums).
constexpr std::size_t kFineRunChunks = 8;
constexpr std::size_t kFineEdgeChunks = 4;
static_assert(2 * kFineEdgeChunks <= kFineRunChunks, "a long run keeps a middle");
static_assert(kFineRunChunks * net::kMaxChunk <= InOrderDigest::kHeldBytes,
              "the chunks rebuilt at once fit the digest's room");
// The old copy is searched this far beyond the run's own length on either side, for blocks
// that an insertion or a deletion in the run moved.
constexpr std::uint64_t kStretchSlack = 64 * 1024;
// Missing blocks closer than this are fetched in one range: a request's headers and round
// trip cost more than two blocks.
constexpr std::uint64_t kMergeGapBytes = 2 * net::kSumBlockBytes;

bool hasDigest(const char* data, std::size_t size, const std::array<unsigned char, 32>& digest) {
    net::Sha256 sha256;
    sha256.update(data, size);
    return sha256.finish() == digest;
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

}  // namespace

NewFileBuilder::NewFileBuilder(const PatchTarget& target, const net::ChunkIndex& wanted,
                               const OldCopySearch& search, const std::atomic<bool>& failed)
    : target_(target), wanted_(wanted), search_(search), failed_(failed) {
    ready_.assign(wanted_.chunks.size(), 0);
    if (!target_.blocksUrl.empty()) {
        std::vector<std::uint64_t> layout = net::blockLayout(wanted_);
        if (net::blockSumsSize(layout) == target_.blocksSize)
            layout_ = std::move(layout);
        else
            LOG_WARNING << "the block sums of " << target_.filename
                        << " are listed at another size than its chunks give: not used";
    }
}

bool NewFileBuilder::stopped(const std::atomic<bool>& interrupted) const {
    return interrupted || failed_;
}

void NewFileBuilder::abandon() {
    digest_.abandon();
}

bool NewFileBuilder::isListedContent() {
    // Every byte was hashed in order as it was written: the file is not read back.
    return digest_.hashedBytes() == target_.size && digest_.finishHex() == target_.sha256;
}

std::size_t NewFileBuilder::missingRunEnd(std::size_t first, std::size_t limit) const {
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    std::size_t end = first + 1;
    std::uint64_t bytes = chunks[first].length;
    while (end < limit && !search_.isHeld(end) && !ready_[end] &&
           bytes + chunks[end].length <= kMaxRangeBytes)
        bytes += chunks[end++].length;
    return end;
}

bool NewFileBuilder::fetchFirstRange(UpdaterAPIJson& client, bool& whole) {
    const std::size_t count = wanted_.chunks.size();
    std::size_t first = 0;
    while (first < count && search_.isHeld(first))
        ++first;
    if (first == count)
        return true;  // nothing to fetch
    const std::size_t end = missingRunEnd(first, count);
    if (!fetchMissing(client, first, end, true, whole))
        return false;
    std::fill(ready_.begin() + static_cast<std::ptrdiff_t>(first),
              ready_.begin() + static_cast<std::ptrdiff_t>(end), 1);
    return true;
}

bool NewFileBuilder::buildPiece(UpdaterAPIJson& client, std::size_t first, std::size_t last,
                                const std::atomic<bool>& interrupted) {
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    // Written at each chunk's place; ranges are written by the transfer's own handle.
    platform::InstalledFileReader old;
    if (!search_.openOld(old))
        return false;
    std::fstream out(target_.temporary, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) {
        LOG_WARNING << "Failed to open file " << target_.temporary;
        return false;
    }
    std::string buffer;
    for (std::size_t i = first; i < last;) {
        // Copying a large file takes a while; a transfer ends on its own.
        if (stopped(interrupted))
            return false;
        if (ready_[i]) {
            ++i;
            continue;
        }
        OldCopySearch::Place from;
        if (!search_.heldAt(i, from)) {
            const std::size_t end = missingRunEnd(i, last);
            bool whole = false;
            if (!fetchMissing(client, i, end, false, whole))
                return false;
            i = end;
            continue;
        }
        // The chunks after it that follow it in the old copy too are copied with it.
        std::uint64_t bytes = from.length;
        std::size_t end = i + 1;
        OldCopySearch::Place next;
        while (end < last && !ready_[end] && search_.heldAt(end, next) &&
               next.offset == from.offset + bytes && next.length == chunks[end].length &&
               bytes + chunks[end].length <= kMaxCopyBytes)
            bytes += chunks[end++].length;
        InOrderDigest::Room room;
        if (!digest_.reserve(chunks[i].offset, bytes, room))
            return false;  // the work failed elsewhere
        // The old copy may have changed since it was cut: the digest of the whole new file
        // tells.
        if (from.length != chunks[i].length) {
            digest_.release(room);
            LOG_WARNING << "the old copy of " << target_.filename << " could not be read";
            return false;
        }
        if (!search_.readOld(old, from.offset, bytes, buffer)) {
            digest_.release(room);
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

bool NewFileBuilder::fetchMissing(UpdaterAPIJson& client, std::size_t first, std::size_t end,
                                  bool alone, bool& whole) {
    for (const Segment& segment : planRun(first, end)) {
        if (segment.fine) {
            const Fine fine = fetchFine(client, segment.first, segment.end);
            if (fine == Fine::kFailed)
                return false;
            if (fine == Fine::kDone)
                continue;
        }
        if (!fetchRun(client, segment.first, segment.end, alone, whole))
            return false;
        if (whole)
            return true;
    }
    return true;
}

std::vector<NewFileBuilder::Segment> NewFileBuilder::planRun(std::size_t first,
                                                             std::size_t end) const {
    if (!blocksUsable())
        return {Segment{first, end, false}};
    const bool before = first > 0 && search_.isHeld(first - 1);
    const bool after = end < wanted_.chunks.size() && search_.isHeld(end);
    if (!before && !after)
        return {Segment{first, end, false}};
    if (end - first <= kFineRunChunks)
        return {Segment{first, end, true}};
    std::vector<Segment> segments;
    const std::size_t middle = before ? first + kFineEdgeChunks : first;
    const std::size_t tail = after ? end - kFineEdgeChunks : end;
    if (before)
        segments.push_back(Segment{first, middle, true});
    segments.push_back(Segment{middle, tail, false});
    if (after)
        segments.push_back(Segment{tail, end, true});
    return segments;
}

bool NewFileBuilder::fetchBlockSums(UpdaterAPIJson& client, std::size_t first, std::size_t end,
                                    std::vector<WantedBlock>& blocks) {
    const std::uint64_t count = layout_[end] - layout_[first];
    const net::ByteRange range{
        net::kBlockSumsHeaderBytes + net::kBlockRecordBytes * layout_[first],
        net::kBlockSumsHeaderBytes + net::kBlockRecordBytes * layout_[end] - 1};
    std::string bytes;
    bool ignored = false;
    std::vector<net::BlockSum> sums;
    if (!client.requestRangeBytes(target_.blocksUrl, range, target_.blocksSize, bytes, ignored) ||
        !net::readBlockSums(bytes, static_cast<std::size_t>(count), sums)) {
        if (!blocksOff_.exchange(true))
            LOG_WARNING << "the block sums of " << target_.filename
                        << " could not be fetched: its chunks are fetched whole";
        return false;
    }
    sumBytes_ += bytes.size();
    blocks.clear();
    std::size_t next = 0;
    for (std::size_t c = first; c < end; ++c) {
        const std::uint32_t length = wanted_.chunks[c].length;
        for (std::uint32_t at = 0; at < length; at += net::kSumBlockBytes)
            blocks.push_back(WantedBlock{std::min<std::uint32_t>(net::kSumBlockBytes, length - at),
                                         sums[next++]});
    }
    return true;
}

bool NewFileBuilder::readStretches(std::size_t first, std::size_t end,
                                   std::vector<OldStretch>& stretches) const {
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    const std::uint64_t reach =
        chunks[end - 1].offset + chunks[end - 1].length - chunks[first].offset + kStretchSlack;
    const std::uint64_t oldSize = search_.oldSize();
    std::vector<net::ByteRange> spans;  // [first, last) here
    OldCopySearch::Place place;
    if (first > 0 && search_.heldAt(first - 1, place)) {
        const std::uint64_t from = place.offset + place.length;
        spans.push_back(net::ByteRange{from, from + reach});
    }
    if (end < chunks.size() && search_.heldAt(end, place))
        spans.push_back(net::ByteRange{place.offset - std::min(place.offset, reach), place.offset});
    for (net::ByteRange& span : spans) {
        span.first = std::min(span.first, oldSize);
        span.last = std::min(span.last, oldSize);
    }
    platform::InstalledFileReader old;
    if (!search_.openOld(old))
        return false;
    stretches.clear();
    for (const net::ByteRange& span : mergeRanges(std::move(spans), 0)) {
        if (span.last <= span.first)
            continue;
        OldStretch stretch;
        stretch.offset = span.first;
        if (!search_.readOld(old, span.first, span.last - span.first, stretch.bytes))
            return false;
        stretches.push_back(std::move(stretch));
    }
    return true;
}

NewFileBuilder::Fine NewFileBuilder::fetchFine(UpdaterAPIJson& client, std::size_t first,
                                               std::size_t end) {
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    std::vector<WantedBlock> blocks;
    if (!fetchBlockSums(client, first, end, blocks))
        return Fine::kFallBack;
    std::vector<OldStretch> stretches;
    if (!readStretches(first, end, stretches))
        return Fine::kFailed;
    const std::uint64_t from = chunks[first].offset;
    std::string built(
        static_cast<std::size_t>(chunks[end - 1].offset + chunks[end - 1].length - from), '\0');
    // What the old copy holds is copied; the rest is asked for in as few ranges as make sense.
    const std::vector<FoundBlock> found = findBlocks(blocks, stretches);
    std::vector<net::ByteRange> needed;
    std::uint64_t at = 0;
    std::uint64_t copied = 0;
    for (std::size_t b = 0; b < blocks.size(); at += blocks[b++].length) {
        if (found[b].found) {
            std::memcpy(built.data() + at, stretches[found[b].stretch].bytes.data() + found[b].at,
                        blocks[b].length);
            copied += blocks[b].length;
        } else {
            needed.push_back(net::ByteRange{from + at, from + at + blocks[b].length - 1});
        }
    }
    const auto fetch = [&](const net::ByteRange& range) {
        std::string bytes;
        bool ignored = false;
        if (!client.requestRangeBytes(target_.url, range, target_.size, bytes, ignored)) {
            LOG_WARNING << "bytes " << range.first << "-" << range.last << " of "
                        << target_.filename << " could not be fetched";
            return false;
        }
        std::memcpy(built.data() + (range.first - from), bytes.data(), bytes.size());
        fetchedBytes_ += bytes.size();
        return true;
    };
    for (const net::ByteRange& range : mergeRanges(std::move(needed), kMergeGapBytes))
        if (!fetch(range))
            return Fine::kFailed;
    // Each chunk is its own check: sums from a mirror only said where to look.
    for (std::size_t c = first; c < end; ++c) {
        const char* data = built.data() + (chunks[c].offset - from);
        if (hasDigest(data, chunks[c].length, chunks[c].sha256))
            continue;
        LOG_INFO << "the chunk at byte " << chunks[c].offset << " of " << target_.filename
                 << " was not rebuilt from its blocks: fetched whole";
        if (!fetch(net::ByteRange{chunks[c].offset, chunks[c].offset + chunks[c].length - 1}))
            return Fine::kFailed;
        if (!hasDigest(data, chunks[c].length, chunks[c].sha256)) {
            LOG_WARNING << "the chunk at byte " << chunks[c].offset << " arrived wrong";
            return Fine::kFailed;
        }
    }
    InOrderDigest::Room room;
    if (!digest_.reserve(from, built.size(), room))
        return Fine::kFailed;  // the work failed elsewhere
    std::fstream out(target_.temporary, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(from));
    out.write(built.data(), static_cast<std::streamsize>(built.size()));
    out.close();
    if (!out) {
        digest_.release(room);
        LOG_WARNING << "Failed to write file " << target_.temporary;
        return Fine::kFailed;
    }
    digest_.add(room, from, built.data(), built.size());
    digest_.release(room);
    copiedBytes_ += copied;
    return Fine::kDone;
}

bool NewFileBuilder::fetchRun(UpdaterAPIJson& client, std::size_t first, std::size_t end,
                              bool alone, bool& whole) {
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
    // From the chunk pack when there is one: the same chunks, compressed where that helps.
    const bool packed = !target_.packUrl.empty();
    if (packed) {
        const std::vector<net::PackedChunk>& stored = target_.pack.chunks;
        request.packedChunks.assign(stored.begin() + static_cast<std::ptrdiff_t>(first),
                                    stored.begin() + static_cast<std::ptrdiff_t>(end));
        request.packSize = target_.pack.packSize;
    }
    // The room is taken before the transfer starts: a transfer never waits in its callback.
    InOrderDigest::Room room;
    if (!digest_.reserve(from, to + 1 - from, room))
        return false;  // the work failed elsewhere
    DigestFeed feed(digest_, room, from);
    request.rangeCopy = &feed;
    net::FileResult result;
    const bool fetched = client.requestFile(packed ? target_.packUrl : target_.url,
                                            target_.temporary, request, result);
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
