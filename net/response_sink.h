#pragma once
// Where a response body goes when it is not collected in memory.

#include <cstddef>

class ResponseSink {
public:
    virtual ~ResponseSink() = default;

    // One chunk of the body, in order, on the transfer's thread. Answering false ends the
    // transfer with a write error.
    virtual bool write(const char* data, std::size_t size) = 0;
};
