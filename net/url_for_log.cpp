/*
 * Cuts at the first "?"; without one, npos keeps everything.
 */
#include "net/url_for_log.h"

namespace net {

std::string urlForLog(const std::string& url) {
    return url.substr(0, url.find('?'));
}

}  // namespace net
