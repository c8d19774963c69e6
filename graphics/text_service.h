#pragma once
// Fonts and the service that creates them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/font_metrics.h"

// Font flags: bold and italic choose an installed face by name; auto-hinting is forced on
// rendering.
enum FontFlags : std::uint32_t {
    kFontBold = 1u << 0,
    kFontItalic = 1u << 1,
    kFontAutoHint = 1u << 4,
};

// One font at one size. Not thread-safe: GraphicsFont serialises the calls.
class AbstractTextServiceFont {
public:
    virtual ~AbstractTextServiceFont() = default;
    virtual void getMetrics(FontMetrics& out) = 0;
    // Rasterises a code point; `out.pixels` stays null for a glyph without pixels.
    virtual bool renderGlyph(std::uint32_t codepoint, GlyphInfo& out) = 0;
};

class AbstractTextService {
public:
    virtual ~AbstractTextService() = default;
    // The caller owns the font. With ownsData false the bytes must outlive the font.
    virtual std::unique_ptr<AbstractTextServiceFont> createFontFromMemory(
        const std::uint8_t* data, std::size_t size, bool ownsData, std::int32_t points,
        std::int32_t dpi, std::uint32_t flags) = 0;
    // A font file (a name containing ".ttf") or an installed font by family name; null when
    // it cannot be loaded.
    virtual std::unique_ptr<AbstractTextServiceFont> createFont(const std::string& name,
                                                                std::int32_t points,
                                                                std::int32_t dpi,
                                                                std::uint32_t flags) = 0;
};
