#pragma once
// What a font reports about itself and about one glyph.

#include <cstdint>
#include <memory>
#include <vector>

// Device pixels (GraphicsFont::getMetrics turns the vertical extents into logical ones).
struct FontMetrics {
    std::int32_t ascender = 0;
    std::int32_t descender = 0;   // positive downward
    std::int32_t lineExtent = 0;  // ascender + descender
    std::int32_t spaceAdvance = 0;
    std::int32_t lastBearingY = 0;  // vertical bearing of the glyph loaded last
    std::int32_t maxAdvance = 0;
    std::int32_t lineGap = 0;  // line height - ascender - descender
    std::int32_t underlineThickness = 1;
    std::int32_t underlinePosition = 0;
};

// 8-bit coverage values, rows top to bottom.
struct GlyphBitmap {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t rows = 0;
};

struct GlyphInfo {
    std::int32_t atlasX = 0;  // the bitmap's place in its atlas, once placed
    std::int32_t atlasY = 0;
    std::int32_t topOffset = 0;  // line top to first bitmap row; logical once cached
    std::int32_t rows = 0;       // device pixels from here on
    std::int32_t bearingY = 0;
    float scale = 1.0f;
    std::int32_t atlasIndex = -1;  // -1 until placed
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t rightBearing = 0;        // advance - width - left
    std::unique_ptr<GlyphBitmap> pixels;  // null without pixels or once placed
};
