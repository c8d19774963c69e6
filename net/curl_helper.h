#pragma once
// The updater's HTTP client: synchronous GET requests over one libcurl easy handle, HTTPS
// only, with the user's proxy, gzip/deflate decoding of answers, the system's certificate
// store plus the built-in certificate authorities (and the build's extra ones), per-request time,
// size and minimum-speed limits, interruption from another thread and a listener for received
// bytes.
//
// Threads: one task uses an instance at a time, on its pool thread; the transfer and every
// callback (write, progress, listener, sink) run on that thread. interrupt() may be called
// from any thread; it only sets an atomic flag that the callbacks read. The flag is never
// cleared: an interrupt that lands between two requests (or before the first) ends every
// later request of the instance at once, so one instance serves one task. The process-wide
// libcurl initialisation (net/http_library.h) happens at start-up, before any instance exists.

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/curl_easy_handle.h"
#include "net/curl_handle_pool.h"
#include "net/curl_listener.h"
#include "net/response_sink.h"

class CURLHelper {
public:
    // Creates and configures the handle: 2-second connect limit, 10-second total limit, only
    // https (any other scheme fails like an unreachable server, and is logged), no redirects,
    // the certificate callback, the user's proxy, and giving up below 1000 bytes per second
    // for the build's low-speed time. A handle that cannot be created makes every request
    // fail in libcurl.
    CURLHelper();
    ~CURLHelper();

    CURLHelper(const CURLHelper&) = delete;
    CURLHelper& operator=(const CURLHelper&) = delete;

    // From now on each request takes a handle from pool and gives it back when it ends, so
    // the next request of any client reuses its connection. Call before the first request;
    // null keeps the client's own handle.
    void useHandlesFrom(std::shared_ptr<net::CurlHandlePool> pool);

    // GET with the current time limit (setTimeout) and the progress hook on; the connection
    // with its TLS handshake has 10 seconds of that (all of it when it is shorter), and a
    // transfer that stays below the low-speed limit, before or during the body, is given up.
    // True only when the transfer succeeded with status 200; the body is then in
    // responseBody().
    bool requestGET(const std::string& url);

    // As requestGET(url), but the body goes chunk by chunk into sink instead of memory; the
    // listener still hears every chunk. A chunk the sink refuses ends the transfer.
    bool requestGET(const std::string& url, ResponseSink& sink);

    // The next requestGET asks for the body from byte `offset` on ("Range: bytes=offset-")
    // and takes a 206 answer as success too; the sink hears which answer came (begin). 0:
    // the whole body. Applies to that one request.
    void setRangeFrom(std::uint64_t offset) {
        range_ = offset > 0 ? std::to_string(offset) + "-" : std::string();
    }

    // The same for bytes first..last of the body ("Range: bytes=first-last"), last >= first.
    void setRange(std::uint64_t first, std::uint64_t last) {
        range_ = std::to_string(first) + "-" + std::to_string(last);
    }

    // A short probe: 2-second total limit, or limitMs when that is shorter (kept on the
    // handle until the next requestGET), progress settings untouched. True only on success
    // with status 200; nothing is logged for other statuses.
    bool requestDummy(const std::string& url, long limitMs = kDummyLimitMs);

    static constexpr long kDummyLimitMs = 2000;

    // Aborts the running transfer (at its next callback) and makes every later request fail
    // without a transfer. Any thread.
    void interrupt();

    // Null removes the listener. Not owned; it must outlive the requests it hears (the task
    // that owns this client holds it).
    void setListener(CURLListener* listener) { listener_ = listener; }

    // Total limit in seconds for this and every later requestGET of the instance.
    void setTimeout(int seconds) { timeoutSeconds_ = seconds; }

    // Bodies (in memory or into a sink) longer than this end the transfer with a write error;
    // 0 (the default) means no limit. Keeps an answer that should be small from taking all
    // memory, and an endless download from filling the disk.
    void setMaxBodySize(std::uint64_t bytes) { maxBodySize_ = bytes; }

    // true (the default): ask for "gzip, deflate" and decode; the size limit counts decoded
    // bytes. false: ask for no encoding and refuse a body that arrives encoded all the same,
    // so a small compressed body cannot unfold into an unbounded file. For file downloads.
    void setAcceptEncoding(bool accept) { acceptEncoding_ = accept; }

    // Gives a transfer up when it stays below bytesPerSecond for seconds.
    void setLowSpeedLimit(long bytesPerSecond, long seconds);

    const std::string& responseBody() const { return responseBody_; }
    CURLcode lastResult() const { return lastResult_; }
    long lastHttpCode() const { return lastHttpCode_; }

    // libcurl's transfer-info callback: aborts when interrupted.
    static int XProgressCallback(void* helper, curl_off_t downloadTotal, curl_off_t downloadNow,
                                 curl_off_t uploadTotal, curl_off_t uploadNow);

protected:
    std::string responseBody_;

private:
    static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* helper);

    void configure();
    CURL* acquireHandle();
    void releaseHandle();
    bool performGET(const std::string& url);
    // True (and the result set to an abort) when the instance was interrupted.
    bool refuseInterrupted();
    void perform(const std::string& url);
    // The first chunk of a body that should not be encoded: whether it is not.
    bool bodyIsUnencoded();
    // The first chunk of a body going into a sink: tells it which answer came.
    bool beginSink();

    std::shared_ptr<net::CurlHandlePool> handlePool_;  // before handle_: outlives it
    net::CurlEasyHandle handle_;
    CURLcode lastResult_ = CURLE_OK;
    long lastHttpCode_ = 0;
    std::atomic<bool> interrupted_{false};
    int timeoutSeconds_ = 10;
    CURLListener* listener_ = nullptr;
    ResponseSink* sink_ = nullptr;  // set only for the duration of a streaming request
    std::uint64_t maxBodySize_ = 0;
    long lowSpeedBytesPerSecond_ = 1000;
    long lowSpeedSeconds_;        // the build's setting until setLowSpeedLimit
    std::uint64_t received_ = 0;  // body bytes of the running transfer
    std::string range_;           // of the next requestGET only; empty: the whole body
    bool acceptEncoding_ = true;
};
