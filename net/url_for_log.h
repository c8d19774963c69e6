#pragma once
// The one rule for URLs in the log: a query may carry a token and the part before the host a
// user and password, so neither appears there.

#include <string>

namespace net {

// url without its query ("?" and all after it) and without what stands before an '@' of its
// host part ("user:password@").
std::string urlForLog(const std::string& url);

}  // namespace net
