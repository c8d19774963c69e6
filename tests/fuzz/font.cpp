// Fonts from memory as the theme loads its built-in faces (FreeType), at the theme's sizes,
// with metrics and a few glyphs rendered.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/text_service.h"
#include "graphics/text_service_freetype.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TextServiceFreeType service;
    constexpr std::uint32_t kThemeFlags = kFontAutoHint;
    for (const std::int32_t points : {8, 13}) {
        std::unique_ptr<AbstractTextServiceFont> font =
            service.createFontFromMemory(data, size, false, points, 144, kThemeFlags);
        if (!font)
            continue;
        FontMetrics metrics;
        font->getMetrics(metrics);
        for (const std::uint32_t codepoint : {0x41u, 0x20u, 0x67u, 0xE9u, 0x4E2Du, 0x10FFFFu}) {
            GlyphInfo glyph;
            font->renderGlyph(codepoint, glyph);
        }
    }
    return 0;
}
