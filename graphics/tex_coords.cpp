/*
 * Scales a pixel rectangle into texture space: x = 64 in a width of 256 gives u = 0.25.
 */
#include "graphics/tex_coords.h"

TexRect texCoordsFor(const Rect& source, std::int32_t width, std::int32_t height) {
    const auto sx = static_cast<float>(1.0 / width);
    const auto sy = static_cast<float>(1.0 / height);
    return {sx * static_cast<float>(source.x), sy * static_cast<float>(source.y),
            sx * static_cast<float>(source.w), sy * static_cast<float>(source.h)};
}
