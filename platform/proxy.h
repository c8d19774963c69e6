#pragma once
// The proxy that the current user's system settings name for web transfers.

#include <string>

namespace platform {

// The proxy text to hand to the HTTP library as it is (a host and port, or a per-scheme list),
// in UTF-8; empty when the user set none, or when the system leaves
// proxy handling to the HTTP library itself. Reads the setting on every call; any thread.
std::string userProxyServer();

}  // namespace platform
