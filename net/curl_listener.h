#pragma once
// Told how many body bytes arrived, chunk by chunk, while a transfer runs. A listener whose
// life is shorter than the transfers' is reached through a CURLListenerRelay.

#include <cstddef>

class CURLListener {
public:
    // Called on the transfer's thread (a pool worker), once per received chunk.
    virtual void onBytesReceived(std::size_t count) = 0;

protected:
    ~CURLListener() = default;  // not owned by the client that calls it
};
