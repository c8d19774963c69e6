#pragma once
// COM-style result codes on every system: negative is failure. Logged in signed decimal.

#include <cstdint>

namespace platform {

using HResult = std::int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kRpcChangedMode = static_cast<HResult>(0x80010106);

inline constexpr bool succeeded(HResult result) {
    return result >= 0;
}

}  // namespace platform
