/*
 * Splits text into words, measures it and draws it with line wrapping and alignment. measureText
 * and drawText both take their words from splitWords, so they wrap by the same word widths. Glyph
 * sizes are in device pixels, while words, lines and pen positions are in logical pixels, so
 * advances are divided by the font's scale and truncated. drawText chooses the lines, drawLine
 * moves the pen along one of them, and drawGlyph places each glyph on the device grid.
 */
#include "graphics/text_layout.h"

#include <map>

#include "graphics/abstract_graphics_context.h"
#include "graphics/abstract_surface.h"
#include "graphics/graphics_font.h"

namespace text_layout {

namespace {

constexpr std::int32_t kNoLimit = 999999999;
constexpr char32_t kSpace = 32;

// The full step of the pen, in device pixels: 1 + 7 + 1 = 9.
std::int32_t deviceAdvance(const GlyphInfo& glyph) {
    return glyph.left + glyph.width + glyph.rightBearing;
}

// The run [first, first + count) clipped to the text; count < 0 means to the end.
void clipRun(const std::u32string& codepoints, std::int32_t& first, std::int32_t& count) {
    const auto size = static_cast<std::int32_t>(codepoints.size());
    if (first < 0)
        first = 0;
    if (first > size)
        first = size;
    // Comparing with size - first avoids overflow in first + count. In a text of 10, first 8 and
    // count 5 leave 2.
    if (count < 0 || count > size - first)
        count = size - first;
}

// The row the glyphs of a word share at non-unit scale, in device pixels: the most common
// rounded baseline of its glyphs, the smallest on a tie.
std::int32_t commonBaseline(const Word& word, GraphicsFont& font, std::int32_t y) {
    // Ordered by baseline, which the tie rule below relies on.
    std::map<std::int32_t, int> votes;
    for (char32_t cp : word.codepoints) {
        const GlyphInfo& glyph = *font.getGlyph(cp);
        // The cast drops the fraction. With topOffset 3, y 10, scale 1.5 and bearingY 8, 19.5 + 8
        // = 27.5 votes for 27.
        const auto value =
            static_cast<std::int32_t>(static_cast<float>(glyph.topOffset + y) * font.scale() +
                                      static_cast<float>(glyph.bearingY));
        ++votes[value];
    }
    // A word without glyphs returns 0, which is harmless as there is nothing to draw with it.
    std::int32_t best = 0;
    int bestCount = 0;
    for (const auto& [value, count] : votes) {
        if (count > bestCount) {  // ascending order keeps the smallest of equal counts
            best = value;
            bestCount = count;
        }
    }
    return best;
}

void drawGlyph(AbstractGraphicsContext& context, GraphicsFont& font, const GlyphInfo& glyph,
               std::int32_t px, std::int32_t y, const std::int32_t* baseline) {
    // A glyph with no place in an atlas draws nothing, but drawLine still moves the pen past it.
    if (glyph.atlasIndex == -1)
        return;
    AbstractSurface* atlas = font.atlas(glyph.atlasIndex);
    if (!atlas)
        return;
    // Glyph quads are placed in device pixels.
    const float scale = context.getScale();
    // With a shared baseline the glyph hangs from a whole device row: baseline 27 and bearingY 8
    // put its top at 19. Without one, its own offset is scaled.
    const float top = baseline ? static_cast<float>(*baseline - glyph.bearingY)
                               : static_cast<float>(y + glyph.topOffset) * scale;
    const float left = static_cast<float>(px) * scale;
    const std::uint32_t savedColor = context.getColor();
    // The position is already in device pixels, and the context's scale would be applied a second
    // time. Scale and colour are both put back after drawing.
    context.setScale(1.0f);
    context.setColor(context.getTextColor());
    // Source and target have the same size, so each atlas pixel covers one device pixel.
    atlas->draw(left, top, static_cast<float>(glyph.width), static_cast<float>(glyph.rows),
                Rect{glyph.atlasX, glyph.atlasY, glyph.width, glyph.rows}, 0.0f);
    context.setColor(savedColor);
    context.setScale(scale);
}

// Draws the words [begin, end) of one line from pen x `px`; `extra` is the justification
// space added to each gap between words.
void drawLine(AbstractGraphicsContext& context, GraphicsFont& font, const std::vector<Word>& words,
              std::size_t begin, std::size_t end, std::int32_t px, std::int32_t y, float extra) {
    const float scale = font.scale();
    // The rounding error of one gap, passed on to the next.
    float carry = 0.0f;
    for (std::size_t i = begin; i < end; ++i) {
        const Word& word = words[i];
        std::int32_t baseline = 0;
        const bool shareBaseline = !font.isUnitScale();
        if (shareBaseline)
            baseline = commonBaseline(word, font, y);
        for (char32_t cp : word.codepoints) {
            GlyphInfo* glyph = font.getGlyph(cp);
            // Must happen before drawGlyph, which needs the glyph's atlas index.
            if (glyph->pixels || glyph->atlasIndex == -1)
                font.ensureInAtlas(cp, context);
            // The left bearing and the rest of the advance are converted separately, because the
            // glyph is drawn between the two steps. A non-zero part that truncates to 0 counts as
            // 1: at scale 2, a left bearing of 1 gives 1, and a rest of 9 gives 4.
            auto l = static_cast<std::int32_t>(static_cast<float>(glyph->left) / scale);
            if (glyph->left != 0 && l == 0)
                l = 1;
            drawGlyph(context, font, *glyph, px + l, y, shareBaseline ? &baseline : nullptr);
            const std::int32_t sum = glyph->rightBearing + glyph->width;
            auto r = static_cast<std::int32_t>(static_cast<float>(sum) / scale);
            if (sum != 0 && r == 0)
                r = 1;
            px += l + r;
        }
        if (extra != 0.0f) {
            // Gaps are whole pixels, but their errors do not add up. With a space of 4 and extra
            // 2.4, the moves are 6.4, 6.8 and 6.2, so the pen steps 6, 7 and 6.
            const float move = static_cast<float>(word.spaceWidth) + extra + carry;
            const auto step = static_cast<std::int32_t>(move + 0.5f);
            carry = move - static_cast<float>(step);
            px += step;
        } else {
            px += word.spaceWidth;
        }
    }
}

}  // namespace

std::vector<Word> splitWords(const std::u32string& codepoints, std::int32_t first,
                             std::int32_t count, GraphicsFont& font) {
    // After this, first + count lies within the text, so the indexing below stays in range.
    clipRun(codepoints, first, count);
    const float scale = font.scale();
    std::vector<Word> words;
    const std::int32_t end = first + count;
    std::int32_t i = first;
    while (i < end) {
        // Each pass takes a run of non-spaces and the spaces after it. Leading spaces therefore
        // form a word with no glyphs and zero width, and the loop still moves forward.
        Word word;
        word.start = i;
        std::int32_t perGlyph = 0;  // S: sum of the truncated logical advances
        std::int32_t deviceSum = 0;
        for (; i < end && codepoints[static_cast<std::size_t>(i)] != kSpace; ++i) {
            const char32_t cp = codepoints[static_cast<std::size_t>(i)];
            word.codepoints.push_back(cp);
            const std::int32_t advance = deviceAdvance(*font.getGlyph(cp));
            perGlyph += static_cast<std::int32_t>(static_cast<float>(advance) / scale);
            deviceSum += advance;
        }
        // The end excludes the spaces, which count in spaceWidth instead.
        word.end = i;
        // Half way between the per-glyph sum and the truncated total.
        const auto total = static_cast<std::int32_t>(static_cast<float>(deviceSum) / scale);
        // Five glyphs of advance 5 at scale 2 give 5 x 2 = 10 one by one and 25 / 2 = 12 together,
        // so the width is 11.
        word.width = perGlyph + (total - perGlyph) / 2;
        for (; i < end && codepoints[static_cast<std::size_t>(i)] == kSpace; ++i) {
            // Each space is truncated by itself: three of advance 5 at scale 2 give 6, not 7.
            word.spaceWidth += static_cast<std::int32_t>(
                static_cast<float>(deviceAdvance(*font.getGlyph(kSpace))) / scale);
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool measureText(const std::u32string& codepoints, std::int32_t first, std::int32_t count,
                 GraphicsFont* font, std::int32_t* width, std::int32_t* height, std::int32_t wrap) {
    // On failure, here or for an empty run, width and height are left unchanged.
    if (!font || !width || !height)
        return false;
    clipRun(codepoints, first, count);
    if (count == 0)
        return false;
    // With wrap 1, *width is also an input: the widest line allowed. With other values it is only
    // written.
    const std::int32_t limit = wrap == 1 ? *width : kNoLimit;
    FontMetrics metrics;
    font->getMetrics(metrics);

    std::int32_t lineEnd = 0;
    std::int32_t maxWidth = 0;
    std::int32_t total = 0;
    for (const Word& word : splitWords(codepoints, first, count, *font)) {
        // Also before a first word wider than the limit: that leaves an empty line above it.
        if (limit < lineEnd + word.width) {
            lineEnd = 0;
            // Each break adds a full line with its gap, while the last line is added after the
            // loop without one. With 12, 4 and 2, three lines take 18 + 18 + 16 = 52.
            total += metrics.ascender + metrics.descender + metrics.lineGap;
        }
        // Spaces after a line's last word do not count. A word wider than the limit does, so the
        // result can exceed it.
        maxWidth = std::max(maxWidth, lineEnd + word.width);
        lineEnd += word.width + word.spaceWidth;
    }
    // A last line of zero width adds no height.
    if (lineEnd > 0)
        total += metrics.ascender + metrics.descender;
    *width = maxWidth;
    *height = total;
    return true;
}

bool drawText(AbstractGraphicsContext& context, const std::u32string& codepoints,
              std::int32_t first, std::int32_t count, GraphicsFont* font, std::int32_t x,
              std::int32_t y, std::int32_t boxWidth, std::int32_t, std::int32_t align) {
    if (!font)
        return false;
    clipRun(codepoints, first, count);
    if (count == 0)
        return false;
    // Without alignment the limit is so large that the text stays on one line.
    const std::int32_t right = align != kAlignNone ? x + boxWidth : kNoLimit;
    FontMetrics metrics;
    font->getMetrics(metrics);
    const std::int32_t lineHeight = metrics.ascender + metrics.descender + metrics.lineGap;
    const std::vector<Word> words = splitWords(codepoints, first, count, *font);

    auto startOf = [&](std::int32_t lineWidth) {
        // Centred in a box of 100 at x = 10, a line of 60 starts at 10 + (110 - 70) / 2 = 30.
        // Other alignments start at x.
        return align == kAlignCenter ? x + (right - (x + lineWidth)) / 2 : x;
    };

    std::size_t lineBegin = 0;
    std::int32_t lineWidth = 0;  // words and the spaces between them, not the trailing one
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        // The space before a word counts only if the word stays on the line. The first word of a
        // line has none, which also keeps i - 1 in range.
        const std::int32_t candidate =
            i == lineBegin ? word.width : lineWidth + words[i - 1].spaceWidth + word.width;
        if (x + candidate <= right) {
            lineWidth = candidate;
            continue;
        }
        // The word does not fit: the line so far is drawn (empty before an overlong first
        // word) and the word starts the next one.
        const std::size_t gaps = i > lineBegin ? i - lineBegin - 1 : 0;
        float extra = 0.0f;
        if (align == kAlignJustify && gaps > 0) {
            // Shares the free space among the gaps: 9 pixels over 2 gaps give 4.5 each. A line of
            // one word has no gap and stays at x.
            extra = static_cast<float>(right - (x + lineWidth)) / static_cast<float>(gaps);
        }
        const std::int32_t start = align == kAlignJustify ? x : startOf(lineWidth);
        drawLine(context, *font, words, lineBegin, i, start, y, extra);
        y += lineHeight;
        // The word is accepted on its new line without another width test, so one wider than the
        // box sticks out instead of looping forever.
        lineBegin = i;
        lineWidth = word.width;
    }
    // The last line is never stretched.
    const std::int32_t start = align == kAlignJustify ? x : startOf(lineWidth);
    // Draws what the loop has left over. The run is not empty, so there is at least one word here.
    drawLine(context, *font, words, lineBegin, words.size(), start, y, 0.0f);
    return true;
}

}  // namespace text_layout
