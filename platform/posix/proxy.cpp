#include "platform/proxy.h"

namespace platform {

// libcurl reads https_proxy, http_proxy and no_proxy from the environment by itself, which is
// how a Linux user sets a proxy; nothing must override that here.
std::string userProxyServer() {
    return {};
}

}  // namespace platform
