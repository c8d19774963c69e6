#pragma once
// Word splitting, measuring and drawing of code-point runs with a GraphicsFont, in logical
// pixels. Only space (32) separates words; the document layout breaks lines before.
//
// Threads: splitWords and measureText may run on any thread; drawText runs on the context's
// owner thread (it places glyphs in atlases and batches quads).

#include <cstdint>
#include <string>
#include <vector>

class AbstractGraphicsContext;
class GraphicsFont;

namespace text_layout {

// Text alignment of drawText: 0 no wrapping, 1 and 3 left, 2 centred, 4 justified.
enum Align : std::int32_t {
    kAlignNone = 0,
    kAlignLeft = 1,
    kAlignCenter = 2,
    kAlignRight = 3,  // drawn as left
    kAlignJustify = 4,
};

struct Word {
    std::u32string codepoints;
    std::int32_t start = 0;  // code-point indices into the run
    std::int32_t end = 0;
    std::int32_t width = 0;       // logical
    std::int32_t spaceWidth = 0;  // logical width of the spaces after the word
};

std::vector<Word> splitWords(const std::u32string& codepoints, std::int32_t first,
                             std::int32_t count, GraphicsFont& font);

// Size of the run; with wrap 1, lines are wrapped at *width. False without text or font.
bool measureText(const std::u32string& codepoints, std::int32_t first, std::int32_t count,
                 GraphicsFont* font, std::int32_t* width, std::int32_t* height, std::int32_t wrap);

// Draws the run at (x, y) in the context's text colour, wrapped at x + boxWidth unless align
// is 0. False without text or font.
bool drawText(AbstractGraphicsContext& context, const std::u32string& codepoints,
              std::int32_t first, std::int32_t count, GraphicsFont* font, std::int32_t x,
              std::int32_t y, std::int32_t boxWidth, std::int32_t boxHeight, std::int32_t align);

}  // namespace text_layout
