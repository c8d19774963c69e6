#pragma once
// A transfer listener that counts the body bytes and chunks it hears, from any thread. Header
// only: net/curl_listener.h comes through the network target the test program links.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "net/curl_listener.h"

namespace testing_support {

class CountingListener final : public CURLListener {
public:
    void onBytesReceived(std::size_t count) override {
        bytes += count;
        ++chunks;
    }

    std::atomic<std::uint64_t> bytes{0};
    std::atomic<int> chunks{0};
};

}  // namespace testing_support
