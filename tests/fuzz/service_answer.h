#pragma once
// The update service's client holding a given answer, as if it had just arrived, so that its
// own readers parse it without a network.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/updater_api_json.h"

class ServiceAnswer final : public UpdaterAPIJson {
public:
    ServiceAnswer() : UpdaterAPIJson("https://service.invalid") {}
    void set(const std::uint8_t* data, std::size_t size) {
        responseBody_.assign(reinterpret_cast<const char*>(data), size);
    }
    void set(std::string body) { responseBody_ = std::move(body); }
};
