/*
 * Digests each buffer of a 206, chunk by chunk, before passing it on. next_, received_ and digest_
 * keep the position between writes, so chunks and buffers need not line up. begin must come first,
 * as it decides whether anything is checked.
 */
#include "net/chunk_check_sink.h"

#include <algorithm>
#include <utility>

#include "app/log.h"

ChunkCheckSink::ChunkCheckSink(ResponseSink& next, std::vector<net::FileChunk> chunks,
                               ResponseSink* copy)
    : sink_(next), copy_(copy), chunks_(std::move(chunks)) {}

bool ChunkCheckSink::begin(long httpCode, const std::string& contentRange) {
    checking_ = httpCode == 206;
    return sink_.begin(httpCode, contentRange);
}

bool ChunkCheckSink::write(const char* data, std::size_t size) {
    if (refused_)
        return false;
    if (checking_) {
        for (std::size_t at = 0; at < size;) {
            if (next_ == chunks_.size()) {
                LOG_WARNING << "refused bytes past the last chunk of the range";
                refused_ = true;
                return false;
            }
            const net::FileChunk& chunk = chunks_[next_];
            // With 100 bytes offered and 60 missing from the chunk, part is 60 and the next turn
            // gives 40 to the following chunk.
            const auto part = static_cast<std::size_t>(
                std::min<std::uint64_t>(size - at, chunk.length - received_));
            digest_.update(data + at, part);
            received_ += part;
            at += part;
            if (received_ < chunk.length)
                break;
            if (digest_.finish() != chunk.sha256) {
                LOG_WARNING << "the chunk at byte " << chunk.offset << " arrived wrong";
                refused_ = true;
                return false;
            }
            ++next_;
            received_ = 0;
        }
    }
    // Bytes of a still unfinished chunk go out before their digest is compared, so what the next
    // sink holds is proven only once allChecked() is true.
    if (!sink_.write(data, size))
        return false;
    return !checking_ || copy_ == nullptr || copy_->write(data, size);
}
