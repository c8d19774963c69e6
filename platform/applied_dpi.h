#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The DPI the user chose for the desktop: the AppliedDPI registry value on Windows, the
// Xft.dpi resource of the X display on Linux. Empty when there is no such setting.
std::optional<std::uint32_t> appliedDpiSetting();

}  // namespace platform
