// Word splitting, measuring and drawing rules of text, on a fake font and context.

#include "graphics/text_layout.h"

#include <gtest/gtest.h>

#include <memory>

#include "graphics/graphics_font.h"
#include "graphics/text_render_block.h"
#include "tests/graphics/fake_graphics.h"

namespace {

// Glyphs: 'a'..'z' advance 10 (left 1, width 8, right bearing 1), space advance 5,
// 'w' a wide letter of advance 100, 'm' advance 11.
std::shared_ptr<fake::Font> makeFont() {
    auto font = std::make_shared<fake::Font>();
    font->metrics.ascender = 10;
    font->metrics.descender = 3;
    font->metrics.lineExtent = 13;
    font->metrics.lineGap = 2;
    font->fallback = {1, 8, 1, 8, 8, 8};
    font->shapes[' '] = {0, 0, 5, 0, 0, 0};
    font->shapes['w'] = {0, 100, 0, 8, 8, 8};
    font->shapes['m'] = {1, 9, 1, 8, 8, 8};
    return font;
}

struct SplitCase {
    std::u32string text;
    float scale;
    std::vector<std::int32_t> widths;
    std::vector<std::int32_t> spaceWidths;
};

TEST(TextLayout, SplitsWordsAtSpacesOnly) {
    const SplitCase cases[] = {
        {U"abc", 1.0f, {30}, {0}},
        {U"abc de", 1.0f, {30, 20}, {5, 0}},
        // Both spaces belong to the first word.
        {U"a  b", 1.0f, {10, 10}, {10, 0}},
        // Tabs and line breaks are glyphs like any other.
        {U"a\tb\nc", 1.0f, {50}, {0}},
        // Per glyph trunc(11 / 1.25) = 8, so S = 24; T = trunc(33 / 1.25) = 26; 24 + 2 / 2.
        {U"mmm", 1.25f, {25}, {0}},
        {U"aaa  b", 1.25f, {24, 8}, {8, 0}},
    };
    for (const SplitCase& c : cases) {
        GraphicsFont font(makeFont(), c.scale);
        const auto words = text_layout::splitWords(c.text, 0, -1, font);
        ASSERT_EQ(words.size(), c.widths.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i].width, c.widths[i]) << i;
            EXPECT_EQ(words[i].spaceWidth, c.spaceWidths[i]) << i;
        }
    }
}

TEST(TextLayout, SplitsOnlyTheRequestedRun) {
    GraphicsFont font(makeFont(), 1.0f);
    const auto words = text_layout::splitWords(U"ab cd ef", 3, 2, font);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].start, 3);
    EXPECT_EQ(words[0].end, 5);
    EXPECT_EQ(words[0].codepoints, U"cd");
}

struct MeasureCase {
    std::u32string text;
    std::int32_t box;
    std::int32_t wrap;
    std::int32_t width;
    std::int32_t height;
};

TEST(TextLayout, MeasuresLinesAndWrapping) {
    // Lines: ascender 10 + descender 3, plus a gap of 2 between lines.
    const MeasureCase cases[] = {
        {U"ab cd", 1000, 0, 45, 13},
        {U"ab cd", 30, 0, 45, 13},  // no wrapping without wrap
        {U"ab cd", 30, 1, 20, 28},
        // A first word wider than the box leaves an empty line above it.
        {U"w", 50, 1, 100, 28},
        {U"w ab", 50, 1, 100, 43},
        {U"ab w", 50, 1, 100, 28},
    };
    for (const MeasureCase& c : cases) {
        GraphicsFont font(makeFont(), 1.0f);
        std::int32_t width = c.box;
        std::int32_t height = -1;
        ASSERT_TRUE(text_layout::measureText(c.text, 0, -1, &font, &width, &height, c.wrap));
        EXPECT_EQ(width, c.width) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(height, c.height) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(TextLayout, MeasureWithoutTextOrFontFails) {
    GraphicsFont font(makeFont(), 1.0f);
    std::int32_t width = 0;
    std::int32_t height = 0;
    EXPECT_FALSE(text_layout::measureText(U"", 0, -1, &font, &width, &height, 0));
    EXPECT_FALSE(text_layout::measureText(U"ab", 0, -1, nullptr, &width, &height, 0));
    EXPECT_FALSE(text_layout::measureText(U"ab", 2, -1, &font, &width, &height, 0));
}

// Left edge (device pixels) and top of each glyph quad drawn, in drawing order.
struct Quad {
    float left;
    float top;
    std::uint32_t color;
};

std::vector<Quad> drawnQuads(fake::Context& context) {
    context.flush();
    std::vector<Quad> quads;
    for (const fake::Draw& draw : context.draws) {
        for (std::size_t i = 0; i + 3 < draw.vertices.size(); i += 4) {
            const BatchVertex& v = draw.vertices[i];
            quads.push_back({v.x, v.y,
                             static_cast<std::uint32_t>(v.r) | (std::uint32_t(v.g) << 8) |
                                 (std::uint32_t(v.b) << 16) | (std::uint32_t(v.a) << 24)});
        }
    }
    context.draws.clear();
    return quads;
}

class TextDrawing : public ::testing::Test {
protected:
    fake::Context context;
};

TEST_F(TextDrawing, CentresALineInItsBox) {
    GraphicsFont font(makeFont(), 1.0f);
    // "aaaaaaaaaa" is 100 wide; the first glyph sits at pen + left (1).
    ASSERT_TRUE(context.drawText(U"aaaaaaaaaa", 0, -1, &font, 7, 0, 301, 50, 2));
    const auto quads = drawnQuads(context);
    ASSERT_EQ(quads.size(), 10u);
    EXPECT_FLOAT_EQ(quads[0].left, 7 + 100 + 1);
}

TEST_F(TextDrawing, LeftAlignedAndUnwrappedStartAtX) {
    GraphicsFont font(makeFont(), 1.0f);
    for (std::int32_t align : {0, 1, 3}) {
        ASSERT_TRUE(context.drawText(U"ab", 0, -1, &font, 7, 0, 301, 50, align));
        const auto quads = drawnQuads(context);
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_FLOAT_EQ(quads[0].left, 8) << align;
        EXPECT_FLOAT_EQ(quads[1].left, 18) << align;
    }
}

TEST_F(TextDrawing, JustifiesAllButTheLastLine) {
    GraphicsFont font(makeFont(), 1.0f);
    // Box 90: "ab cd ef" is 70 wide with its spaces, "gh" wraps. The 20 free pixels go to
    // the two gaps: cd moves by 10, ef by 20.
    ASSERT_TRUE(context.drawText(U"ab cd ef gh ij", 0, -1, &font, 0, 0, 90, 100, 4));
    const auto quads = drawnQuads(context);
    ASSERT_EQ(quads.size(), 10u);
    EXPECT_FLOAT_EQ(quads[0].left, 1);
    EXPECT_FLOAT_EQ(quads[2].left, 25 + 1 + 10);
    EXPECT_FLOAT_EQ(quads[4].left, 50 + 1 + 20);
    // The last line keeps its natural spacing.
    EXPECT_FLOAT_EQ(quads[6].left, 1);
    EXPECT_FLOAT_EQ(quads[8].left, 25 + 1);
    EXPECT_GT(quads[6].top, quads[0].top);
}

TEST_F(TextDrawing, JustifiedSingleWordLineStaysAtX) {
    GraphicsFont font(makeFont(), 1.0f);
    ASSERT_TRUE(context.drawText(U"abcdefgh ij", 0, -1, &font, 5, 0, 90, 100, 4));
    const auto quads = drawnQuads(context);
    ASSERT_EQ(quads.size(), 10u);
    EXPECT_FLOAT_EQ(quads[0].left, 5 + 1);
    EXPECT_FLOAT_EQ(quads[8].left, 5 + 1);
}

TEST_F(TextDrawing, OverlongFirstWordStartsOnTheSecondLine) {
    GraphicsFont font(makeFont(), 1.0f);
    ASSERT_TRUE(context.drawText(U"w a", 0, -1, &font, 0, 0, 50, 100, 1));
    const auto quads = drawnQuads(context);
    ASSERT_EQ(quads.size(), 2u);
    // Line height 15; the glyph top is ascender (10) - bitmap top (8) below the line top.
    EXPECT_FLOAT_EQ(quads[0].top, 15 + 2);
    EXPECT_FLOAT_EQ(quads[1].top, 30 + 2);
}

TEST_F(TextDrawing, GlyphsUseTheTextColourAndRestoreTheQuadColour) {
    GraphicsFont font(makeFont(), 1.0f);
    context.setColor(0xFF00FF00);
    context.setTextColor(0xFF0000FF);
    ASSERT_TRUE(context.drawText(U"a", 0, -1, &font, 0, 0, 0, 0, 0));
    const auto quads = drawnQuads(context);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].color, 0xFF0000FFu);
    EXPECT_EQ(context.getColor(), 0xFF00FF00u);
    EXPECT_FLOAT_EQ(context.getScale(), 1.0f);
}

TEST_F(TextDrawing, WordsShareOneBaselineAtNonUnitScale) {
    auto source = makeFont();
    source->metrics.ascender = 20;
    // Device tops below the line top 5, 6 and 7; logical after caching 4, 4 and 5. Their
    // rounded baselines at scale 1.25 are 20, 19 and 19: 19 wins.
    source->shapes['A'] = {0, 8, 0, 15, 15, 15};
    source->shapes['B'] = {0, 8, 0, 14, 14, 14};
    source->shapes['C'] = {0, 8, 0, 13, 13, 13};
    GraphicsFont font(source, 1.25f);
    context.setScale(1.25f);
    ASSERT_TRUE(context.drawText(U"ABC AB", 0, -1, &font, 0, 0, 0, 0, 0));
    const auto quads = drawnQuads(context);
    ASSERT_EQ(quads.size(), 5u);
    const float bearings[] = {15, 14, 13, 15, 14};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(quads[i].top + bearings[i], 19) << i;
    // A tie (20 once, 19 once) takes the smaller value.
    for (std::size_t i = 3; i < 5; ++i)
        EXPECT_FLOAT_EQ(quads[i].top + bearings[i], 19) << i;
    // The pen moves by trunc(8 / 1.25) logical pixels; quads are placed at pen x scale.
    EXPECT_FLOAT_EQ(quads[1].left, 6 * 1.25f);
}

struct Document final : TextBlockSource {
    const std::u32string& codepoints() const override { return text; }
    GraphicsFont* styleFont(std::int32_t) const override { return font; }
    std::uint32_t styleColor(std::int32_t) const override { return 0xFF0000FF; }

    std::u32string text = U"ab cd";
    GraphicsFont* font = nullptr;
};

TEST_F(TextDrawing, DisabledTextBlockIsGrey) {
    GraphicsFont font(makeFont(), 1.0f);
    Document document;
    document.font = &font;
    TextRenderBlock block(&document, 3, -1, 0);
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_TRUE(block.measure(&width, &height));
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 13);
    block.setSize(width, height);

    block.draw({&context, 0, 0, false});
    auto quads = drawnQuads(context);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].color, 0xFF7F7F7Fu);

    block.draw({&context, 0, 0, true});
    quads = drawnQuads(context);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].color, 0xFF0000FFu);
}

}  // namespace
