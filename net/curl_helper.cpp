#include "net/curl_helper.h"

#include <algorithm>
#include <string>

#include "app/log.h"
#include "net/build_settings.h"
#include "net/configure_proxy_server.h"
#include "net/ssl_context_callback.h"
#include "net/trust_store.h"
#include "net/url_for_log.h"
#include "platform/tls_trust.h"

namespace {

constexpr long kConnectTimeoutSeconds = 2;

// The connection and its TLS handshake, for a request whose total limit is longer: a server
// that takes the connection and never answers the handshake costs this, not the whole
// request's time (a file's 900 s).
constexpr long kRequestConnectSeconds = 10;

// A bigger receive buffer than libcurl's 16 kB: fewer, larger writes into the file and the
// digest for every megabyte.
constexpr long kReceiveBufferBytes = 512 * 1024;

}  // namespace

CURLHelper::CURLHelper() : lowSpeedSeconds_(net::lowSpeedSeconds()) {
    handle_.reset(curl_easy_init());
    configure();
}

CURLHelper::~CURLHelper() {
    releaseHandle();
}

void CURLHelper::useHandlesFrom(std::shared_ptr<net::CurlHandlePool> pool) {
    if (!pool)
        return;
    handle_.reset();
    handlePool_ = std::move(pool);
}

CURL* CURLHelper::acquireHandle() {
    if (handlePool_ && !handle_) {
        handle_ = handlePool_->take();
        configure();
    }
    return handle_.get();
}

void CURLHelper::releaseHandle() {
    if (handlePool_ && handle_)
        handlePool_->giveBack(std::move(handle_));
}

// Every option that holds for all requests of a client belongs here: a pooled handle is
// reset when it is given back and configured again by the next client that takes it.
void CURLHelper::configure() {
    if (!handle_)
        return;
    CURL* handle = handle_.get();
    ConfigureProxyServer(handle);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds_));
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, SslContextCallback);
    // The system's store first; the callback then adds the built-in and the build's authorities.
    if (platform::tlsNeedsNativeCaOption()) {
        curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
        curl_easy_setopt(handle, CURLOPT_PROXY_SSL_OPTIONS,
                         static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
    // Where the system's store is a file, the callback gives every context the store read
    // once for all of them (net/trust_store.h); libcurl reads no file of its own.
    if (net::sharedTrustStore()) {
        for (const CURLoption option :
             {CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH})
            curl_easy_setopt(handle, option, static_cast<const char*>(nullptr));
    }
    // Only encrypted, authenticated transfers, whatever a URL from the service says: a
    // cleartext answer could name any file and any player. Redirects are not followed
    // (libcurl's default), and would be held to the same scheme.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytesPerSecond_);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds_);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
}

void CURLHelper::setLowSpeedLimit(long bytesPerSecond, long seconds) {
    lowSpeedBytesPerSecond_ = bytesPerSecond;
    lowSpeedSeconds_ = seconds;
    if (!handle_)
        return;  // applied when a pooled handle is taken
    curl_easy_setopt(handle_.get(), CURLOPT_LOW_SPEED_LIMIT, bytesPerSecond);
    curl_easy_setopt(handle_.get(), CURLOPT_LOW_SPEED_TIME, seconds);
}

void CURLHelper::interrupt() {
    interrupted_ = true;
}

bool CURLHelper::requestGET(const std::string& url) {
    sink_ = nullptr;
    return performGET(url);
}

bool CURLHelper::requestGET(const std::string& url, ResponseSink& sink) {
    sink_ = &sink;
    const bool ok = performGET(url);
    sink_ = nullptr;
    return ok;
}

bool CURLHelper::performGET(const std::string& url) {
    if (refuseInterrupted())
        return false;
    CURL* handle = acquireHandle();
    const long seconds = timeoutSeconds_;
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, seconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, seconds * 1000);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, std::min(seconds, kRequestConnectSeconds));
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, XProgressCallback);
    // libcurl refuses an announced length above this before the body; the write callback
    // counts what actually arrives.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodySize_));
    if (acceptEncoding_) {
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, nullptr);
        curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    const std::string range = std::move(range_);
    range_.clear();
    const bool ranged = !range.empty();
    curl_easy_setopt(handle, CURLOPT_RANGE, ranged ? range.c_str() : nullptr);
    responseBody_.clear();
    perform(url);
    const bool answered = lastHttpCode_ == 200 || (ranged && lastHttpCode_ == 206);
    if (!answered)
        LOG_ERROR << "curl failed GET http: " << lastHttpCode_ << ' ' << net::urlForLog(url);
    return lastResult_ == CURLE_OK && answered;
}

bool CURLHelper::requestDummy(const std::string& url, long limitMs) {
    sink_ = nullptr;
    if (refuseInterrupted())
        return false;
    CURL* handle = acquireHandle();
    // Replaces the total limit of the handle (libcurl keeps one for both TIMEOUT options);
    // 0 would mean none.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::clamp(limitMs, 1L, kDummyLimitMs));
    curl_easy_setopt(handle, CURLOPT_RANGE, nullptr);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteCallback);
    responseBody_.clear();
    perform(url);
    return lastResult_ == CURLE_OK && lastHttpCode_ == 200;
}

bool CURLHelper::refuseInterrupted() {
    if (!interrupted_)
        return false;
    lastResult_ = CURLE_ABORTED_BY_CALLBACK;
    lastHttpCode_ = 0;
    LOG_INFO << "request not started: interrupted";
    return true;
}

void CURLHelper::perform(const std::string& url) {
    received_ = 0;
    lastHttpCode_ = 0;
    curl_easy_setopt(handle_.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle_.get(), CURLOPT_NOBODY, 0L);
    lastResult_ = handle_ ? curl_easy_perform(handle_.get()) : CURLE_FAILED_INIT;
    if (lastResult_ != CURLE_OK) {
        LOG_ERROR << "curl_easy_perform() failed: " << curl_easy_strerror(lastResult_);
        if (lastResult_ == CURLE_UNSUPPORTED_PROTOCOL)
            LOG_ERROR << "refused a URL that is not https: " << net::urlForLog(url);
    } else {
        curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &lastHttpCode_);
    }
    releaseHandle();  // free for the next request of any client, with its open connection
}

std::size_t CURLHelper::WriteCallback(char* data, std::size_t size, std::size_t count,
                                      void* helper) {
    auto* self = static_cast<CURLHelper*>(helper);
    const std::size_t bytes = size * count;
    // Any other count than the one offered makes libcurl end the transfer with a write error.
    constexpr std::size_t kRefuse = 0;
    if (self->interrupted_)
        return bytes == 0 ? 1 : kRefuse;
    if (self->received_ == 0 && !self->acceptEncoding_ && !self->bodyIsUnencoded())
        return bytes == 0 ? 1 : kRefuse;
    if (self->maxBodySize_ != 0 && bytes > self->maxBodySize_ - self->received_) {
        LOG_ERROR << "refused a body longer than " << self->maxBodySize_ << " bytes";
        return bytes == 0 ? 1 : kRefuse;
    }
    if (self->received_ == 0 && self->sink_ && !self->beginSink())
        return bytes == 0 ? 1 : kRefuse;
    self->received_ += bytes;
    if (self->sink_) {
        if (!self->sink_->write(data, bytes))
            return bytes == 0 ? 1 : kRefuse;
    } else {
        self->responseBody_.append(data, bytes);
    }
    if (self->listener_)
        self->listener_->onBytesReceived(bytes);
    return bytes;
}

bool CURLHelper::bodyIsUnencoded() {
    curl_header* header = nullptr;
    if (curl_easy_header(handle_.get(), "Content-Encoding", 0, CURLH_HEADER, -1, &header) !=
            CURLHE_OK ||
        !header || !header->value)
        return true;
    const std::string value = header->value;
    if (value.empty() || value == "identity")
        return true;
    LOG_ERROR << "refused a body with an encoding that was not asked for: " << value;
    return false;
}

bool CURLHelper::beginSink() {
    long code = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
    std::string contentRange;
    curl_header* header = nullptr;
    if (curl_easy_header(handle_.get(), "Content-Range", 0, CURLH_HEADER, -1, &header) ==
            CURLHE_OK &&
        header && header->value)
        contentRange = header->value;
    return sink_->begin(code, contentRange);
}

int CURLHelper::XProgressCallback(void* helper, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<CURLHelper*>(helper);
    if (self->interrupted_) {
        LOG_INFO << " curl inperrupt!";
        return 1;
    }
    return 0;
}
