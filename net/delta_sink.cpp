#include "net/delta_sink.h"

#define ZSTD_STATIC_LINKING_ONLY  // the frame header is read before a byte is decoded
#include <zstd.h>

#include "app/log.h"
#include "net/delta_limits.h"

void DeltaSink::Free::operator()(ZSTD_DCtx_s* context) const {
    ZSTD_freeDCtx(context);
}

DeltaSink::DeltaSink(ResponseSink& next, std::string_view base, std::uint64_t fileBytes)
    : next_(next), base_(base), fileBytes_(fileBytes), context_(ZSTD_createDCtx()) {
    out_.resize(ZSTD_DStreamOutSize());
}

DeltaSink::~DeltaSink() = default;

bool DeltaSink::refuse(const char* why) {
    if (!refused_)
        LOG_WARNING << "refusing a delta: " << why;
    refused_ = true;
    return false;
}

bool DeltaSink::begin(long httpCode, const std::string& contentRange) {
    if (httpCode != 200)
        return next_.begin(httpCode, contentRange);
    if (!context_ ||
        ZSTD_isError(
            ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, net::kMaxDeltaWindowLog)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(context_.get(), base_.data(), base_.size())))
        return refuse("the decoder cannot be set up");
    return next_.begin(httpCode, contentRange);
}

// The header says what the frame decodes to and the window it needs; both are checked before
// the decoder allocates that window.
bool DeltaSink::checkHeader(bool& ready) {
    ZSTD_frameHeader header{};
    const std::size_t missing = ZSTD_getFrameHeader(&header, header_.data(), header_.size());
    ready = missing == 0;
    if (ZSTD_isError(missing))
        return refuse("not a zstd frame");
    if (!ready)
        return true;
    if (header.frameType != ZSTD_frame)
        return refuse("a skippable frame");
    if (header.frameContentSize != fileBytes_)
        return refuse("its frame does not decode to the listed size");
    if (header.windowSize > (1ull << net::kMaxDeltaWindowLog))
        return refuse("its frame's window is too large");
    headerChecked_ = true;
    return true;
}

bool DeltaSink::decode(const char* data, std::size_t size) {
    ZSTD_inBuffer in{data, size, 0};
    for (;;) {
        if (ended_)
            return in.pos == in.size || refuse("bytes after its frame");
        ZSTD_outBuffer out{out_.data(), out_.size(), 0};
        const std::size_t left = ZSTD_decompressStream(context_.get(), &out, &in);
        if (ZSTD_isError(left))
            return refuse(ZSTD_getErrorName(left));
        if (out.pos > fileBytes_ - decoded_)
            return refuse("it decodes beyond the listed size");
        decoded_ += out.pos;
        if (out.pos > 0 && !next_.write(out_.data(), out.pos)) {
            refused_ = true;
            return false;
        }
        ended_ = left == 0;
        // A full output buffer may leave decoded bytes in the decoder: go round again.
        if (in.pos == in.size && out.pos < out.size)
            return true;
    }
}

bool DeltaSink::write(const char* data, std::size_t size) {
    if (refused_)
        return false;
    if (headerChecked_)
        return decode(data, size);
    // Until the header is whole, the bytes wait; then they are decoded from its start.
    header_.append(data, size);
    bool ready = false;
    if (!checkHeader(ready))
        return false;
    if (!ready)
        return true;
    std::string pending;
    pending.swap(header_);
    return decode(pending.data(), pending.size());
}
