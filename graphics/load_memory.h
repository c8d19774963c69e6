#pragma once
// Decoding PNG data into a surface. Needs the context's OpenGL context current.

#include <cstddef>
#include <cstdint>
#include <memory>

class AbstractGraphicsContext;
class AbstractSurface;

// A new surface (the caller owns it) holding the image, or null when the data is short, not
// PNG, corrupt, larger than 8192 pixels a side or of a colour type without a surface format.
// RGB(A), palette and grey+alpha images become RGBA surfaces, grey images alpha surfaces. 16-bit
// samples are reduced to 8 bits and grey images of 1, 2 or 4 bits are widened to 8 bits, so every
// PNG colour type and depth loads.
std::unique_ptr<AbstractSurface> loadMemory(AbstractGraphicsContext* context,
                                            const std::uint8_t* bytes, std::size_t length);
