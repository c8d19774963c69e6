#pragma once

#include <cstdint>
#include <optional>

namespace app {

// 1.0 up to 116 DPI, 1.25 up to 138, 1.5 up to 168, 2.0 above.
float scaleForAppliedDpi(std::uint32_t dpi);

// From the desktop's DPI setting (if any): scale and dpi, and whether a non-zero value was
// found. Without one, scale 1.0 and dpi 96 (dpi 0 for a setting of 0).
bool appliedDpiToScale(std::optional<std::uint32_t> setting, float& scale, std::uint32_t& dpi);

// The same, reading the setting of the user's desktop.
bool readAppliedDpi(float& scale, std::uint32_t& dpi);

// The window never scales above 1.5 nor rasterises above 168 DPI.
void clampDisplayScale(float& scale, std::uint32_t& dpi);

}  // namespace app
