#include "net/url_for_log.h"

namespace net {

std::string urlForLog(const std::string& url) {
    std::string logged = url.substr(0, url.find('?'));
    const std::size_t scheme = logged.find("://");
    const std::size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t hostEnd = logged.find_first_of("/#", host);
    // The last '@' ends the user part: a password may hold an '@' of its own.
    const std::size_t at =
        logged.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
    if (at != std::string::npos && at >= host && (hostEnd == std::string::npos || at < hostEnd))
        logged.erase(host, at + 1 - host);
    return logged;
}

}  // namespace net
