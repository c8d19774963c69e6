// Text on a real OpenGL context: glyphs drawn in the text colour, and glyph atlases that
// fill up.

#include <gtest/gtest.h>

#include <memory>

#include "gl_test_window.h"
#include "graphics/graphics_font.h"
#include "graphics/text_service.h"
#include "test_fonts.h"

namespace {

class TextGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        inter = test_fonts::readFile(test_fonts::interRegular());
        ASSERT_FALSE(inter.empty());
    }

    std::unique_ptr<GraphicsFont> font(std::int32_t points) {
        std::shared_ptr<AbstractTextServiceFont> face(
            gl.context().getTextService()->createFontFromMemory(inter.data(), inter.size(), false,
                                                                points, 96, 0));
        return std::make_unique<GraphicsFont>(face, 1.0f);
    }

    // Pixels in [x0, x1) x [y0, y1) that are not black, and whether all of them have the
    // hue of `rgb` (channels that are 0 there stay 0).
    int litPixels(int x0, int y0, int x1, int y1, const Pixel& rgb, bool* sameHue) {
        int lit = 0;
        *sameHue = true;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Pixel p = gl.pixel(x, y);
                if (p[0] + p[1] + p[2] == 0)
                    continue;
                ++lit;
                for (int c = 0; c < 3; ++c) {
                    if (rgb[c] == 0 && p[c] > 2)
                        *sameHue = false;
                }
            }
        }
        return lit;
    }

    GLTestWindow gl{200, 120};
    std::vector<std::uint8_t> inter;
};

TEST_F(TextGL, GlyphsAreDrawnInTheTextColour) {
    auto big = font(40);
    gl.context().Clear();
    gl.context().setColor(0xFFFFFFFF);
    gl.context().setTextColor(0xFF00FF00);
    ASSERT_TRUE(gl.context().drawText(U"H", 0, -1, big.get(), 10, 10, 0, 0, 0));
    gl.context().flush();
    bool green = false;
    const int lit = litPixels(0, 0, 80, 80, {0, 255, 0, 255}, &green);
    EXPECT_GT(lit, 150);
    EXPECT_TRUE(green);
    // The stems are fully covered: pure text colour somewhere.
    bool solid = false;
    for (int y = 20; y < 60 && !solid; ++y) {
        for (int x = 10; x < 60 && !solid; ++x)
            solid = near(gl.pixel(x, y), {0, 255, 0, 255}, 2);
    }
    EXPECT_TRUE(solid);
    EXPECT_EQ(litPixels(100, 0, 200, 120, {0, 0, 0, 0}, &green), 0);
}

TEST_F(TextGL, AFullAtlasIsFollowedByANewOne) {
    // At 150 points (200 pixels per em) a handful of capitals fills a 512 x 512 atlas.
    auto huge = font(150);
    std::uint32_t cp = 'A';
    for (; cp <= 'Z' && huge->atlasCount() < 2; ++cp) {
        huge->getGlyph(cp);
        huge->ensureInAtlas(cp, gl.context());
    }
    ASSERT_EQ(huge->atlasCount(), 2u);
    const std::uint32_t last = cp - 1;
    const GlyphInfo* glyph = huge->getGlyph(last);
    EXPECT_EQ(glyph->atlasIndex, 1);
    EXPECT_EQ(glyph->atlasX, 1);
    EXPECT_EQ(glyph->atlasY, 1);

    // The glyph from the second atlas draws.
    gl.context().Clear();
    gl.context().setTextColor(0xFFFF0000);
    const std::u32string text(1, static_cast<char32_t>(last));
    ASSERT_TRUE(gl.context().drawText(text, 0, -1, huge.get(), -20, -60, 0, 0, 0));
    gl.context().flush();
    bool blue = false;
    EXPECT_GT(litPixels(0, 0, 200, 120, {0, 0, 255, 255}, &blue), 500);
    EXPECT_TRUE(blue);
}

}  // namespace
