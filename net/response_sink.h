#pragma once
// Where a response body goes when it is not collected in memory.

#include <cstddef>
#include <string>

class ResponseSink {
public:
    virtual ~ResponseSink() = default;

    // The answer's status and its Content-Range header (empty when it has none), before the
    // first chunk of its body. Answering false ends the transfer with a write error.
    virtual bool begin(long httpCode, const std::string& contentRange) {
        (void)httpCode;
        (void)contentRange;
        return true;
    }

    // One chunk of the body, in order, on the transfer's thread. Answering false ends the
    // transfer with a write error.
    virtual bool write(const char* data, std::size_t size) = 0;
};
