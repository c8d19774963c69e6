#pragma once
// Ownership of libcurl objects: an easy handle and the strings libcurl allocates.

#include <curl/curl.h>

#include <memory>

namespace net {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

// One easy handle, cleaned up with its owner.
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

// A string returned by libcurl (curl_easy_escape and friends).
using CurlString = std::unique_ptr<char, CurlFree>;

}  // namespace net
