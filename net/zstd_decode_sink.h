#pragma once
// A response sink in front of another that decompresses a body holding one zstd frame while
// it streams, and hands the next sink the decompressed bytes. What is decompressed is capped:
// the write that would take it beyond maxOutput is refused before any of it is passed on, so
// a small body that expands without end (a decompression bomb) costs at most maxOutput bytes.
// Only the current frame format is taken, one frame and nothing after it. Same thread as the
// transfer that feeds it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/response_sink.h"

struct ZSTD_DCtx_s;

namespace net {

class ZstdDecodeSink final : public ResponseSink {
public:
    // next must outlive this sink (both live for one request).
    ZstdDecodeSink(ResponseSink& next, std::uint64_t maxOutput);
    ~ZstdDecodeSink() override;

    // Forwards; only the body of a 200 is decompressed (the body of another status is no
    // content, and its sink drops it).
    bool begin(long httpCode, const std::string& contentRange) override;

    // Decompresses and forwards; a body that is not one frame of the current format, a frame
    // that decompresses to more than maxOutput bytes, or bytes after the frame end the
    // transfer (logged) and mark it refused.
    bool write(const char* data, std::size_t size) override;

    // Whether a 200 came and its frame ended, every byte of it passed on: a body cut short
    // leaves it false.
    bool complete() const { return decoding_ && frameDone_ && !refused_; }
    // Whether the body was refused for what it held (not for the next sink's refusal): what
    // it decompressed to is of no use.
    bool refused() const { return refused_; }
    std::uint64_t outputBytes() const { return output_; }

private:
    struct FreeContext {
        void operator()(ZSTD_DCtx_s* context) const;
    };
    bool refuse(const char* why);
    bool decode(const char* data, std::size_t size);

    ResponseSink& next_;
    const std::uint64_t maxOutput_;
    std::unique_ptr<ZSTD_DCtx_s, FreeContext> context_;
    std::vector<char> buffer_;
    std::string header_;  // the frame's first bytes, until its format is known
    std::uint64_t output_ = 0;
    bool decoding_ = false;
    bool frameDone_ = false;
    bool refused_ = false;
    bool failed_ = false;  // a write was refused: so is every later one
};

}  // namespace net
