/*
 * Turns the body of a pack range into the bytes of the file range it stands for. begin settles
 * whether the answer is the expected range; write then walks packed_ and chunks_ with the one
 * index nextChunk_, sending plain chunks straight on and compressed ones through a fresh decoder
 * per chunk. endChunk closes each chunk and moves the index. Once failed_ is set, every later
 * write is refused.
 */
#include "net/chunk_pack_sink.h"

#include <algorithm>
#include <utility>

#include "app/log.h"
#include "net/zstd_decode_sink.h"

namespace net {

// The next sink for the frames' output: begin was already given it, once, for the file.
class ChunkPackSink::BodyOnly final : public ResponseSink {
public:
    explicit BodyOnly(ResponseSink& next) : next_(next) {}
    bool write(const char* data, std::size_t size) override { return next_.write(data, size); }

private:
    ResponseSink& next_;
};

namespace {

// Builds the header text with an inclusive last byte, hence the - 1 in the callers.
std::string contentRange(std::uint64_t first, std::uint64_t last, std::uint64_t total) {
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
           std::to_string(total);
}

}  // namespace

ChunkPackSink::ChunkPackSink(ResponseSink& next, std::vector<FileChunk> chunks,
                             std::vector<PackedChunk> packed, std::uint64_t fileSize,
                             std::uint64_t packSize)
    : next_(next),
      body_(std::make_unique<BodyOnly>(next)),
      chunks_(std::move(chunks)),
      packed_(std::move(packed)),
      fileSize_(fileSize),
      packSize_(packSize) {}

// Defined here because the unique_ptr members need the complete BodyOnly and ZstdDecodeSink types
// to delete them.
ChunkPackSink::~ChunkPackSink() = default;

bool ChunkPackSink::begin(long httpCode, const std::string& contentRange) {
    // front() and back() below need a chunk, and write uses one index for both lists, so they must
    // be equally long.
    if (chunks_.empty() || chunks_.size() != packed_.size()) {
        failed_ = true;
        return false;
    }
    const PackedChunk& first = packed_.front();
    const PackedChunk& last = packed_.back();
    if (httpCode == 200) {
        LOG_WARNING << "the server sent the whole chunk pack, not the range asked for: refused";
        rangeIgnored_ = failed_ = true;
        return false;
    }
    if (httpCode != 206)
        return next_.begin(httpCode, contentRange);
    // With stored chunks at 100 and 300, the last 50 bytes long, in a pack of 1000, only "bytes
    // 100-349/1000" passes. The net:: prefix is needed because the parameter hides the function's
    // name.
    if (contentRange !=
        net::contentRange(first.offset, last.offset + last.storedLength - 1, packSize_)) {
        LOG_WARNING << "refused a partial answer for another range of the chunk pack: "
                    << (contentRange.empty() ? "none" : contentRange);
        failed_ = true;
        return false;
    }
    packAnswer_ = true;
    const FileChunk& end = chunks_.back();
    return next_.begin(
        206, net::contentRange(chunks_.front().offset, end.offset + end.length - 1, fileSize_));
}

bool ChunkPackSink::endChunk() {
    if (frame_) {
        // A frame that stops early or yields another length would shift every later byte of the
        // file. This must be read before the reset, which in turn lets a following plain chunk
        // bypass the decoder.
        const bool whole =
            frame_->complete() && frame_->outputBytes() == chunks_[nextChunk_].length;
        frame_.reset();
        if (!whole) {
            LOG_WARNING << "a chunk's frame in the chunk pack is not its chunk";
            failed_ = true;
            return false;
        }
    }
    ++nextChunk_;
    received_ = 0;
    return true;
}

bool ChunkPackSink::write(const char* data, std::size_t size) {
    if (failed_)
        return false;
    if (!packAnswer_)
        return next_.write(data, size);  // no content: its sink drops it
    while (size > 0) {
        // Tested only while bytes remain, so a body ending exactly with the last chunk is
        // accepted.
        if (nextChunk_ == packed_.size()) {
            LOG_WARNING << "refused a body longer than the chunk pack's range asked for";
            failed_ = true;
            return false;
        }
        const PackedChunk& packed = packed_[nextChunk_];
        // received_ is 0 only at a chunk's first byte, so a frame spread over several writes keeps
        // its decoder.
        if (received_ == 0 && packed.compressed) {
            frame_ = std::make_unique<ZstdDecodeSink>(*body_, chunks_[nextChunk_].length);
            frame_->begin(200, std::string());
        }
        // With 100 bytes in hand and 60 left in the chunk, 60 are taken and the chunk is closed;
        // the other 40 start the next one.
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::uint64_t>(size, packed.storedLength - received_));
        const bool taken = frame_ ? frame_->write(data, take) : next_.write(data, take);
        if (!taken) {
            failed_ = true;
            return false;
        }
        data += take;
        size -= take;
        received_ += take;
        if (received_ == packed.storedLength && !endChunk())
            return false;
    }
    return true;
}

}  // namespace net
