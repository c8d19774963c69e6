#include "net/zstd_decode_sink.h"

#include <zstd.h>

#include <algorithm>

#include "app/log.h"

namespace net {
namespace {

// The frame's magic number as it lies in the stream (little-endian). Skippable frames and
// the formats before it are refused: the publisher writes neither.
constexpr char kMagic[] = {'\x28', '\xB5', '\x2F', '\xFD'};
constexpr std::size_t kMagicBytes = sizeof(kMagic);

// A window of at most 16 MiB: what the publisher's levels use. A frame asking for more would
// make a hostile mirror choose how much memory each download takes.
constexpr int kWindowLogMax = 24;

}  // namespace

void ZstdDecodeSink::FreeContext::operator()(ZSTD_DCtx_s* context) const {
    ZSTD_freeDCtx(context);
}

ZstdDecodeSink::ZstdDecodeSink(ResponseSink& next, std::uint64_t maxOutput)
    : next_(next), maxOutput_(maxOutput), context_(ZSTD_createDCtx()) {
    if (context_)
        ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kWindowLogMax);
}

ZstdDecodeSink::~ZstdDecodeSink() = default;

bool ZstdDecodeSink::begin(long httpCode, const std::string& contentRange) {
    decoding_ = httpCode == 200;
    return next_.begin(httpCode, contentRange);
}

bool ZstdDecodeSink::refuse(const char* why) {
    LOG_WARNING << "refused a compressed body: " << why;
    refused_ = failed_ = true;
    return false;
}

bool ZstdDecodeSink::write(const char* data, std::size_t size) {
    if (failed_)
        return false;
    if (!decoding_) {
        failed_ = !next_.write(data, size);
        return !failed_;
    }
    if (!context_)
        return refuse("no decompression context");
    // The format is known from the first four bytes, which may come in several pieces.
    if (header_.size() < kMagicBytes) {
        const std::size_t take = std::min(size, kMagicBytes - header_.size());
        header_.append(data, take);
        data += take;
        size -= take;
        if (header_.size() < kMagicBytes)
            return true;
        if (!std::equal(header_.begin(), header_.end(), kMagic))
            return refuse("not a zstd frame");
        if (!decode(header_.data(), header_.size()))
            return false;
    }
    return decode(data, size);
}

bool ZstdDecodeSink::decode(const char* data, std::size_t size) {
    if (frameDone_)
        return size == 0 || refuse("bytes after its frame");
    if (buffer_.empty())
        buffer_.resize(ZSTD_DStreamOutSize());
    ZSTD_inBuffer input{data, size, 0};
    // Until every byte given is taken and the decoder has nothing more to give for them (a
    // full output buffer may leave some inside).
    for (;;) {
        ZSTD_outBuffer output{buffer_.data(), buffer_.size(), 0};
        const std::size_t hint = ZSTD_decompressStream(context_.get(), &output, &input);
        if (ZSTD_isError(hint))
            return refuse(ZSTD_getErrorName(hint));
        if (output.pos > maxOutput_ - output_) {
            LOG_ERROR << "refused a file longer than " << maxOutput_ << " bytes";
            refused_ = failed_ = true;
            return false;
        }
        if (output.pos > 0) {
            if (!next_.write(buffer_.data(), output.pos)) {
                failed_ = true;
                return false;
            }
            output_ += output.pos;
        }
        if (hint == 0) {
            frameDone_ = true;
            if (input.pos < input.size)
                return refuse("bytes after its frame");
            return true;
        }
        if (input.pos == input.size && output.pos < output.size)
            return true;
    }
}

}  // namespace net
