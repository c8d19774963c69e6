/*
 * Turns an optional desktop DPI setting into a scale and a DPI, then clamps both in place,
 * checking the pair after each step.
 */
#include "app/display_scale.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(DisplayScale, FromTheDesktopSettingThenClamped) {
    // Rows sit on both sides of each step: 116 gives 1.0 and 117 gives 1.25; 168 gives 1.5 and 169
    // gives 2.0, clamped to 1.5 and 168. A setting of 0 counts as not found, yet its DPI stays 0.
    const struct {
        std::optional<std::uint32_t> setting;
        bool found;
        float scale, clampedScale;
        std::uint32_t dpi, clampedDpi;
    } cases[] = {
        {std::nullopt, false, 1.0f, 1.0f, 96, 96}, {0u, false, 1.0f, 1.0f, 0, 0},
        {96u, true, 1.0f, 1.0f, 96, 96},           {116u, true, 1.0f, 1.0f, 116, 116},
        {117u, true, 1.25f, 1.25f, 117, 117},      {120u, true, 1.25f, 1.25f, 120, 120},
        {138u, true, 1.25f, 1.25f, 138, 138},      {139u, true, 1.5f, 1.5f, 139, 139},
        {144u, true, 1.5f, 1.5f, 144, 144},        {168u, true, 1.5f, 1.5f, 168, 168},
        {169u, true, 2.0f, 1.5f, 169, 168},        {192u, true, 2.0f, 1.5f, 192, 168},
    };
    for (const auto& c : cases) {
        float scale = 0;
        std::uint32_t dpi = 0;
        const auto label = c.setting ? std::to_string(*c.setting) : "none";
        EXPECT_EQ(app::appliedDpiToScale(c.setting, scale, dpi), c.found) << label;
        EXPECT_EQ(scale, c.scale) << label;
        EXPECT_EQ(dpi, c.dpi) << label;
        app::clampDisplayScale(scale, dpi);
        EXPECT_EQ(scale, c.clampedScale) << label;
        EXPECT_EQ(dpi, c.clampedDpi) << label;
    }
}

}  // namespace
