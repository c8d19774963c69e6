#pragma once
// Rectangles shared by the drawing interfaces.

#include <cstdint>

// Logical pixels (or surface pixels for a surface's source rectangle, device pixels for a
// part of the framebuffer).
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;

    bool contains(std::int32_t px, std::int32_t py) const {
        return x <= px && px < x + w && y <= py && py < y + h;
    }
    bool operator==(const Rect& other) const {
        return x == other.x && y == other.y && w == other.w && h == other.h;
    }
};

// A rectangle in texture space.
struct TexRect {
    float u = 0;
    float v = 0;
    float du = 0;
    float dv = 0;
};

// The window's position and size in device pixels.
struct WindowRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
