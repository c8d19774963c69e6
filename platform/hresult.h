#pragma once
// The result of a system service that can fail (the firewall check, COM initialisation): a
// status code, negative is failure, the same on every system. Logged in signed decimal. The
// codes only one system answers stay with that system's sources.

#include <cstdint>

namespace platform {

using HResult = std::int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kFail = static_cast<HResult>(0x80004005);

inline constexpr bool succeeded(HResult result) {
    return result >= 0;
}

}  // namespace platform
