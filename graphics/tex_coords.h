#pragma once
// Surface pixels to texture space.

#include <cstdint>

#include "graphics/rect.h"

// (x / width, y / height, w / width, h / height), each as float(1.0 / size) x value.
TexRect texCoordsFor(const Rect& source, std::int32_t width, std::int32_t height);
