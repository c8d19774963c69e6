#pragma once
// A response sink that keeps the bytes of one range in memory: only a 206 for exactly the
// range asked for is taken (its Content-Range names it and the resource's total size), and
// never a byte more than the range holds. A whole answer (200) is refused before any of its
// body is kept, and tells so. Same thread as the transfer that feeds it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/file_request.h"
#include "net/response_sink.h"

class RangeBytesSink final : public ResponseSink {
public:
    // range: bytes first..last of a resource of total bytes (first <= last < total).
    RangeBytesSink(const net::ByteRange& range, std::uint64_t total);

    bool begin(long httpCode, const std::string& contentRange) override;
    bool write(const char* data, std::size_t size) override;

    // Whether a 206 for the range came and it is all here.
    bool complete() const { return taken_ && !refused_ && bytes_.size() == length(); }
    bool rangeIgnored() const { return rangeIgnored_; }
    bool begun() const { return begun_; }
    std::string& bytes() { return bytes_; }

private:
    std::uint64_t length() const { return range_.last + 1 - range_.first; }

    const net::ByteRange range_;
    const std::uint64_t total_;
    std::string bytes_;
    bool begun_ = false;
    bool taken_ = false;
    bool refused_ = false;
    bool rangeIgnored_ = false;
};
