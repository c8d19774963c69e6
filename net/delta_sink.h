#pragma once
// A response sink that applies a file's delta while it streams: the body is one zstd frame
// compressed with the file's older version as its prefix, and what it decodes to goes on to
// another sink (the new version's file). Memory is bounded before anything is decoded: the
// frame must say it decodes to exactly the expected size, and ask for a window of at most
// 2^net::kMaxDeltaWindowLog bytes. Same thread as the transfer that feeds it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/response_sink.h"

struct ZSTD_DCtx_s;

class DeltaSink final : public ResponseSink {
public:
    // base: the older version, which must stay unchanged in memory while the sink lives.
    // fileBytes: what the frame must decode to. next must outlive the sink.
    DeltaSink(ResponseSink& next, std::string_view base, std::uint64_t fileBytes);
    ~DeltaSink() override;
    DeltaSink(const DeltaSink&) = delete;
    DeltaSink& operator=(const DeltaSink&) = delete;

    // Only a 200 is a delta; any other status is forwarded for the next sink to refuse.
    bool begin(long httpCode, const std::string& contentRange) override;

    // Decodes as far as the bytes go and hands the result on. A frame header that asks for
    // too much, a corrupt frame, output beyond fileBytes or bytes after the frame end the
    // transfer (logged).
    bool write(const char* data, std::size_t size) override;

    // Whether the frame ended with exactly fileBytes decoded.
    bool complete() const { return ended_ && !refused_ && decoded_ == fileBytes_; }

private:
    struct Free {
        void operator()(ZSTD_DCtx_s* context) const;
    };

    bool refuse(const char* why);
    bool checkHeader(bool& ready);
    bool decode(const char* data, std::size_t size);

    ResponseSink& next_;
    const std::string_view base_;
    const std::uint64_t fileBytes_;
    std::unique_ptr<ZSTD_DCtx_s, Free> context_;
    std::string header_;  // the frame's first bytes, until its header is whole and checked
    std::string out_;     // one decoded piece at a time
    std::uint64_t decoded_ = 0;
    bool headerChecked_ = false;
    bool ended_ = false;
    bool refused_ = false;
};
