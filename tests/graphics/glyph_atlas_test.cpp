// Shelf packing of glyph bitmaps into 512 x 512 atlases, on fake surfaces.

#include <gtest/gtest.h>

#include <memory>

#include "graphics/graphics_font.h"
#include "tests/graphics/fake_graphics.h"

namespace {

// Code points from 'A' on are 100 x 100 glyphs, '.' is a 3 x 2 glyph, 'X' is too wide for
// any atlas.
std::shared_ptr<fake::Font> makeFont() {
    auto font = std::make_shared<fake::Font>();
    font->metrics.ascender = 100;
    font->fallback = {0, 100, 0, 100, 100, 100};
    font->shapes['.'] = {0, 3, 1, 2, 2, 2};
    font->shapes[' '] = {0, 0, 5, 0, 0, 0};
    font->shapes[0x2588] = {0, 511, 0, 10, 10, 10};
    return font;
}

TEST(GlyphAtlas, PacksGlyphsInRowsWithABorder) {
    fake::Context context;
    GraphicsFont font(makeFont(), 1.0f);
    font.getGlyph('.');
    font.ensureInAtlas('.', context);
    font.getGlyph('A');
    font.ensureInAtlas('A', context);

    ASSERT_EQ(font.atlasCount(), 1u);
    auto* atlas = static_cast<fake::Surface*>(font.atlas(0));
    EXPECT_EQ(atlas->desc.format, kSurfaceFormatAlpha);
    EXPECT_EQ(atlas->desc.width, 512);
    EXPECT_EQ(atlas->desc.height, 512);
    // A zero-filled atlas first, then each glyph at its place plus the border.
    ASSERT_EQ(atlas->uploads.size(), 3u);
    EXPECT_EQ(atlas->uploads[0].width, 512);
    EXPECT_EQ(atlas->uploads[0].pixels, std::vector<std::uint8_t>(512 * 512, 0));
    EXPECT_EQ(atlas->uploads[1].x, 1);
    EXPECT_EQ(atlas->uploads[1].y, 1);
    EXPECT_EQ(atlas->uploads[1].pixels.size(), 6u);
    EXPECT_EQ(atlas->uploads[2].x, 6);

    const GlyphInfo* dot = font.getGlyph('.');
    EXPECT_EQ(dot->atlasIndex, 0);
    EXPECT_EQ(dot->atlasX, 1);
    EXPECT_EQ(dot->atlasY, 1);
    EXPECT_EQ(dot->pixels, nullptr);
}

TEST(GlyphAtlas, StartsANewAtlasWhenTheLastRowIsFull) {
    fake::Context context;
    GraphicsFont font(makeFont(), 1.0f);
    // Five 100-pixel glyphs (102 with the border) per row and five rows per atlas.
    for (std::uint32_t cp = 'A'; cp < 'A' + 25; ++cp) {
        font.getGlyph(cp);
        font.ensureInAtlas(cp, context);
    }
    ASSERT_EQ(font.atlasCount(), 1u);
    EXPECT_EQ(font.getGlyph('A' + 5)->atlasX, 1);
    EXPECT_EQ(font.getGlyph('A' + 5)->atlasY, 103);
    EXPECT_EQ(font.getGlyph('A' + 24)->atlasX, 4 * 102 + 1);
    EXPECT_EQ(font.getGlyph('A' + 24)->atlasY, 4 * 102 + 1);

    font.getGlyph('A' + 25);
    font.ensureInAtlas('A' + 25, context);
    ASSERT_EQ(font.atlasCount(), 2u);
    const GlyphInfo* next = font.getGlyph('A' + 25);
    EXPECT_EQ(next->atlasIndex, 1);
    EXPECT_EQ(next->atlasX, 1);
    EXPECT_EQ(next->atlasY, 1);
}

TEST(GlyphAtlas, AGlyphLargerThanAnAtlasIsDroppedOnce) {
    fake::Context context;
    GraphicsFont font(makeFont(), 1.0f);
    for (int attempt = 0; attempt < 3; ++attempt) {
        font.getGlyph(0x2588);
        font.ensureInAtlas(0x2588, context);
    }
    EXPECT_EQ(font.atlasCount(), 0u);
    EXPECT_EQ(font.getGlyph(0x2588)->atlasIndex, -1);

    // Drawing it places nothing and draws nothing; the text around it still draws.
    ASSERT_TRUE(context.drawText(U"\u2588.\u2588", 0, -1, &font, 0, 0, 0, 0, 0));
    context.flush();
    EXPECT_EQ(font.atlasCount(), 1u);
    ASSERT_EQ(context.draws.size(), 1u);
    EXPECT_EQ(context.draws[0].indexCount, 6);
}

TEST(GlyphAtlas, GlyphsAreRasterisedOncePerCodePoint) {
    auto source = makeFont();
    GraphicsFont font(source, 1.25f);
    font.getGlyph('A');
    font.getGlyph('A');
    EXPECT_EQ(source->renders, 1);
    // Offsets from the line top are logical once cached.
    source->metrics.ascender = 110;
    GraphicsFont scaled(source, 1.25f);
    EXPECT_EQ(scaled.getGlyph('A')->topOffset, 8);  // (110 - 100) / 1.25
}

}  // namespace
