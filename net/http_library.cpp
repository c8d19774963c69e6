#include "net/http_library.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "app/log.h"

namespace net {

bool initHttpLibrary() {
    // OpenSSL decides about its configuration file once per process, at its first start:
    // this start settles it before libcurl's, which asks for the file to be loaded.
    if (!OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr))
        LOG_ERROR << "OPENSSL_init_ssl failed";
    const CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
    if (result != CURLE_OK) {
        LOG_ERROR << "curl_global_init failed: " << static_cast<int>(result);
        return false;
    }
    return true;
}

void cleanupHttpLibrary() {
    curl_global_cleanup();
}

}  // namespace net
