/*
 * Turns the desktop's DPI setting into one of four window scales, with 1.0 for an absent or zero
 * setting, and caps the result for the window.
 */
#include "app/display_scale.h"

#include <algorithm>

#include "platform/applied_dpi.h"

namespace app {

float scaleForAppliedDpi(std::uint32_t dpi) {
    if (dpi <= 116)
        return 1.0f;
    if (dpi <= 138)
        return 1.25f;
    if (dpi <= 168)
        return 1.5f;
    return 2.0f;
}

bool appliedDpiToScale(std::optional<std::uint32_t> setting, float& scale, std::uint32_t& dpi) {
    scale = 1.0f;
    dpi = setting.value_or(96);
    if (!setting || *setting == 0)
        return false;
    scale = scaleForAppliedDpi(*setting);
    return true;
}

bool readAppliedDpi(float& scale, std::uint32_t& dpi) {
    return appliedDpiToScale(platform::appliedDpiSetting(), scale, dpi);
}

// The two caps work independently: 192 DPI with scale 2.0 becomes 168 with 1.5.
void clampDisplayScale(float& scale, std::uint32_t& dpi) {
    scale = std::min(scale, 1.5f);
    dpi = std::min<std::uint32_t>(dpi, 168);
}

}  // namespace app
