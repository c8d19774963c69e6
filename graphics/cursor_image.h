#pragma once
// A custom mouse cursor: RGBA pixels, rows top to bottom, and its hot spot.

#include <cstdint>
#include <vector>

struct CursorImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
    std::int32_t hotX = 0;
    std::int32_t hotY = 0;
};
