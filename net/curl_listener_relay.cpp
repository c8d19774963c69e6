/*
 * Forwards byte counts under the mutex that detach() takes, so detaching waits for a running call.
 */
#include "net/curl_listener_relay.h"

void CURLListenerRelay::onBytesReceived(std::size_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    if (target_)
        target_->onBytesReceived(count);
}

void CURLListenerRelay::detach() {
    std::lock_guard<std::mutex> guard(lock_);
    target_ = nullptr;
}
