#pragma once
// A CURLListener that the transfers share and its real listener can leave: it forwards every
// chunk to its target until detach().
//
// Lifetime: each transfer's task holds the relay by std::shared_ptr, so the relay lives as
// long as the last transfer that may call it; the target does not have to. The target calls
// detach() before it is destroyed (the run, which counts the bytes into the model, does so in
// its destructor).
//
// Threads: onBytesReceived runs on the transfers' threads, detach() on any thread. lock_ is
// held for every forwarded call, so when detach() returns no call is in progress and none
// will come. The target's onBytesReceived must therefore take no lock that a thread calling
// detach() may hold: it only counts.

#include <cstddef>
#include <memory>
#include <mutex>

#include "net/curl_listener.h"

class CURLListenerRelay final : public CURLListener {
public:
    explicit CURLListenerRelay(CURLListener& target) : target_(&target) {}

    void onBytesReceived(std::size_t count) override;

    // Not called again after this returns. Any thread; more than once is harmless.
    void detach();

private:
    std::mutex lock_;
    CURLListener* target_;  // guarded by lock_; null once detached
};
