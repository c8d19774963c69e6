/*
 * Lends out idle easy handles, last returned first, and makes a new one when none is idle.
 */
#include "net/curl_handle_pool.h"

namespace net {

CurlEasyHandle CurlHandlePool::take() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!idle_.empty()) {
            CurlEasyHandle handle = std::move(idle_.back());
            idle_.pop_back();
            return handle;
        }
    }
    // Made after the lock is released, so a slow initialisation holds up no other thread.
    return CurlEasyHandle(curl_easy_init());
}

void CurlHandlePool::giveBack(CurlEasyHandle handle) {
    if (!handle)
        return;
    // No callback or pointer of the previous user survives the reset.
    curl_easy_reset(handle.get());
    // In a full pool the handle, a parameter, is cleaned up after guard unlocks.
    std::lock_guard<std::mutex> guard(lock_);
    if (idle_.size() < maxIdle_)
        idle_.push_back(std::move(handle));
}

std::size_t CurlHandlePool::idleCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return idle_.size();
}

}  // namespace net
