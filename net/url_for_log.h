#pragma once
// The one rule for URLs in the log: a query may carry a token, so it never appears there.

#include <string>

namespace net {

// url without its query ("?" and all after it).
std::string urlForLog(const std::string& url);

}  // namespace net
