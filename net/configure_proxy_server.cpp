/*
 * Gives the handle the user's proxy; libcurl copies the string, so the local may go.
 */
#include "net/configure_proxy_server.h"

#include "platform/proxy.h"

void ConfigureProxyServer(CURL* handle) {
    const std::string proxy = platform::userProxyServer();
    if (!proxy.empty())
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
}
