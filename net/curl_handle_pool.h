#pragma once
// Easy handles kept between requests. A handle remembers its open connections, TLS sessions
// and loaded certificate store; a fresh handle per file paid for a new connection, a full
// handshake and a reparse of the system's certificate bundle on every download, which cost
// more CPU than the transfer itself.
//
// Threads: take() and giveBack() from any thread (one mutex). A taken handle belongs to one
// CURLHelper until it is given back.
// Lifetime: every CURLHelper that took a handle holds the pool (shared_ptr), so the pool
// outlives the handles in use; its owner must release it before curl_global_cleanup.

#include <cstddef>
#include <mutex>
#include <vector>

#include "net/curl_easy_handle.h"

namespace net {

class CurlHandlePool {
public:
    // Keeps at most maxIdle idle handles (the update pool runs two transfers at once).
    explicit CurlHandlePool(std::size_t maxIdle = 4) : maxIdle_(maxIdle) {}

    CurlHandlePool(const CurlHandlePool&) = delete;
    CurlHandlePool& operator=(const CurlHandlePool&) = delete;

    // The most recently returned idle handle, or a new one (null when libcurl cannot make one).
    CurlEasyHandle take();

    // Resets the handle's options (its connections and caches stay) and keeps it for the
    // next take(); beyond maxIdle it is cleaned up.
    void giveBack(CurlEasyHandle handle);

    std::size_t idleCount();

private:
    std::mutex lock_;
    std::vector<CurlEasyHandle> idle_;
    const std::size_t maxIdle_;
};

}  // namespace net
