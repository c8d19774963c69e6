#include "updater/tasks/old_copy_search.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/log.h"
#include "net/chunker.h"
#include "net/sha256.h"

namespace updater::tasks {
namespace {

// The old copy is searched in spans of this size, each by whichever thread takes it.
constexpr std::uint64_t kSpanBytes = 32 * 1024 * 1024;
// After this many chunks in a row not found at their place, the rest of the span is left to
// the chunker: the content has moved (an edit that long is rare), and digests taken at the
// old places would be wasted.
constexpr std::size_t kMaxMissesInPlace = 8;
// A cut that goes on from the span before starts this far before the span: long before the
// chunk that reaches into the span (at most kMaxChunk). A chunk the cut misses is only fetched.
constexpr std::uint64_t kSpanLeadIn = 1024 * 1024;
constexpr std::size_t kReadBytes = 128 * 1024;
// A span of which nothing stayed in place is cut in windows of this size, one at the start of
// each stride, until one finds a chunk of the new file. A window is long enough for the cut to
// fall in step with the file's own cuts (a few chunks) and find several chunks after that.
constexpr std::uint64_t kProbeBytes = 512 * 1024;
constexpr std::uint64_t kProbeStride = 8 * 1024 * 1024;

// Reads exactly size bytes at the reader's position.
bool readExactly(platform::InstalledFileReader& old, char* buffer, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const long long count = old.read(buffer + done, size - done);
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool hasDigest(const char* data, std::size_t size, const std::array<unsigned char, 32>& digest) {
    net::Sha256 sha256;
    sha256.update(data, size);
    return sha256.finish() == digest;
}

}  // namespace

OldCopySearch::OldCopySearch(std::string filename, std::filesystem::path oldCopy,
                             const net::ChunkIndex& wanted)
    : filename_(std::move(filename)), oldCopy_(std::move(oldCopy)), wanted_(wanted) {
    std::error_code error;
    oldSize_ = std::filesystem::file_size(oldCopy_, error);
    if (error)
        oldSize_ = 0;  // its reading fails and says so
    const std::uint64_t longer = std::max(oldSize_, wanted_.fileSize);
    spans_.resize(std::max<std::uint64_t>(1, (longer + kSpanBytes - 1) / kSpanBytes));
    inPlace_.assign(wanted_.chunks.size(), 0);
    wantedLengths_.assign(net::kMaxChunk + 1, false);
    wantedDigests_.reserve(wanted_.chunks.size());
    for (const net::FileChunk& chunk : wanted_.chunks) {
        wantedLengths_[chunk.length] = true;  // 1..kMaxChunk: the index was read so
        wantedDigests_.push_back(chunk.sha256);
    }
    std::sort(wantedDigests_.begin(), wantedDigests_.end());
}

bool OldCopySearch::cutSpan(std::size_t span) {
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
    platform::InstalledFileReader old;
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
        if (!readOld(old, chunk.offset, chunk.length, bytes))
            return false;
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
    const bool leadIn = gapFrom == from && span > 0;
    if (gapFrom != from)
        return cutGap(old, gapFrom, std::min(to, oldSize_), leadIn, found);
    return probeGap(old, from, std::min(to, oldSize_), leadIn, found);
}

bool OldCopySearch::probeGap(platform::InstalledFileReader& old, std::uint64_t from,
                             std::uint64_t to, bool leadIn, std::vector<net::FileChunk>& found) {
    // Nothing of the span stayed in place: its old bytes are cut in windows first, and only
    // once a window finds a chunk of the new file is the rest cut, from the window before on.
    // An old copy that shares nothing (a file entirely new) is so read in small part; what
    // is lost is only a stretch between two windows that found nothing.
    std::uint64_t cutTo = from;  // the old copy is cut, or found empty, up to here
    for (std::uint64_t at = from; at < to; at += kProbeStride) {
        const std::uint64_t windowEnd = std::min(to, at + kProbeBytes);
        const std::size_t before = found.size();
        // A window falls in step with the file's cuts within itself: no lead-in.
        if (!cutGap(old, at, windowEnd, false, found))
            return false;
        const bool hit =
            std::any_of(found.begin() + static_cast<std::ptrdiff_t>(before), found.end(),
                        [&](const net::FileChunk& chunk) {
                            return std::binary_search(wantedDigests_.begin(), wantedDigests_.end(),
                                                      chunk.sha256);
                        });
        if (hit)
            return cutGap(old, cutTo, to, leadIn && cutTo == from, found);
        cutTo = windowEnd;
    }
    return true;
}

bool OldCopySearch::openOld(platform::InstalledFileReader& old) const {
    if (!old.open(oldCopy_)) {
        LOG_WARNING << "the old copy of " << filename_ << " could not be read";
        return false;
    }
    return true;
}

bool OldCopySearch::readOld(platform::InstalledFileReader& old, std::uint64_t offset,
                            std::uint64_t length, std::string& bytes) const {
    bytes.resize(static_cast<std::size_t>(length));
    if (!old.seek(offset) || !readExactly(old, bytes.data(), bytes.size())) {
        LOG_WARNING << "the old copy of " << filename_ << " could not be read";
        return false;
    }
    return true;
}

bool OldCopySearch::cutGap(platform::InstalledFileReader& old, std::uint64_t from, std::uint64_t to,
                           bool leadIn, std::vector<net::FileChunk>& found) {
    if (from >= to)
        return true;
    // A gap that goes on from the span before starts its cut earlier: a cut started anywhere
    // falls in step with the file's own cuts within a few chunks.
    const std::uint64_t begin = leadIn ? from - std::min(from, kSpanLeadIn) : from;
    if (!old.seek(begin)) {
        LOG_WARNING << "the old copy of " << filename_ << " could not be read";
        return false;
    }
    // Cut as the publisher cuts; only a chunk of a length some wanted chunk has can be one of
    // them, so only those are hashed (a copy that shares little costs little more than a cut).
    net::Chunker chunker;
    net::Sha256 sha256;
    std::string chunk;
    chunk.reserve(net::kMaxChunk);
    std::uint64_t chunkStart = begin;
    const auto endChunk = [&] {
        if (wantedLengths_[chunk.size()]) {
            sha256.update(chunk.data(), chunk.size());
            found.push_back(net::FileChunk{chunkStart, static_cast<std::uint32_t>(chunk.size()),
                                           sha256.finish()});
        }
        chunkStart += chunk.size();
        chunk.clear();
    };
    std::string buffer(kReadBytes, '\0');
    for (std::uint64_t at = begin; at < to;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
        if (!readExactly(old, buffer.data(), want)) {
            LOG_WARNING << "the old copy of " << filename_ << " could not be read";
            return false;
        }
        const auto* data = reinterpret_cast<const unsigned char*>(buffer.data());
        for (std::size_t taken = 0; taken < want;) {
            bool cut = false;
            const std::size_t scanned = chunker.scan(data + taken, want - taken, cut);
            chunk.append(buffer.data() + taken, scanned);
            taken += scanned;
            if (cut)
                endChunk();
        }
        at += want;
    }
    if (!chunk.empty())
        endChunk();
    return true;
}

void OldCopySearch::collect() {
    for (const std::vector<net::FileChunk>& span : spans_)
        for (const net::FileChunk& chunk : span)
            held_.emplace(chunk.sha256, Place{chunk.offset, chunk.length});
    for (std::size_t i = 0; i < wanted_.chunks.size(); ++i)
        if (isHeld(i))
            heldBytes_ += wanted_.chunks[i].length;
}

bool OldCopySearch::isHeld(std::size_t chunk) const {
    return held_.count(wanted_.chunks[chunk].sha256) > 0;
}

bool OldCopySearch::heldAt(std::size_t chunk, Place& place) const {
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

}  // namespace updater::tasks
