#include "updater/tasks/new_file_builder.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "app/log.h"
#include "net/file_request.h"
#include "net/response_sink.h"
#include "platform/installed_file.h"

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
    if (!fetchRun(client, first, end, true, whole))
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
            if (!fetchRun(client, i, end, false, whole))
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
