/*
 * Collects one byte range from a transfer: begin judges the status and Content-Range, then write
 * appends chunks until the range is full. refused_ is never reset, so after a refusal write keeps
 * nothing more.
 */
#include "net/range_bytes_sink.h"

#include "app/log.h"

RangeBytesSink::RangeBytesSink(const net::ByteRange& range, std::uint64_t total)
    : range_(range), total_(total) {}

bool RangeBytesSink::begin(long httpCode, const std::string& contentRange) {
    begun_ = true;
    if (httpCode == 200) {
        LOG_WARNING << "the server sent the whole file, not the range asked for: refused";
        rangeIgnored_ = refused_ = true;
        return false;
    }
    if (httpCode != 206)
        return true;  // no content: the request fails on its status
    // For bytes 0 to 99 of 1000 the header must read exactly "bytes 0-99/1000".
    const std::string asked = "bytes " + std::to_string(range_.first) + "-" +
                              std::to_string(range_.last) + "/" + std::to_string(total_);
    if (contentRange != asked) {
        LOG_WARNING << "refused a partial answer for another range than asked: "
                    << (contentRange.empty() ? "none" : contentRange);
        refused_ = true;
        return false;
    }
    taken_ = true;
    bytes_.reserve(static_cast<std::size_t>(length()));
    return true;
}

bool RangeBytesSink::write(const char* data, std::size_t size) {
    if (refused_)
        return false;
    if (!taken_)
        return true;  // the body of a failing status
    // The subtraction cannot wrap, because write never lets bytes_ grow past length(). With 90 of
    // 100 bytes held, a chunk of 11 is refused whole.
    if (size > length() - bytes_.size()) {
        LOG_ERROR << "refused a body longer than the range asked for";
        refused_ = true;
        return false;
    }
    bytes_.append(data, size);
    return true;
}
