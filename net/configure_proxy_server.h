#pragma once
// Applies the current user's proxy setting to an easy handle.

#include <curl/curl.h>

// Sets CURLOPT_PROXY to the user's system proxy when there is one; otherwise libcurl's own
// handling (the proxy environment variables) stays in force.
void ConfigureProxyServer(CURL* handle);
