/*
 * Lays out text with inline style tags as positioned blocks and makes its links respond to mouse
 * and keyboard. reflow splits the document into words and cuts those too wide for a line; measure
 * then places the blocks and sets the widget's size, and draw paints them where they were placed.
 * Blocks hold a pointer to the document, so replacing it means rebuilding them. Mouse movement
 * stores the action of the link under the pointer in hoveredAction, which a completed click runs;
 * a key press uses the action of style 0 instead.
 */
#include "gui/static.h"

#include <algorithm>

#include "graphics/abstract_graphics_context.h"
#include "graphics/graphics_font.h"
#include "gui/activation.h"
#include "gui/player_gui.h"

namespace {

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n';
}

// Logical advance of one glyph, as the text drawing steps over it.
std::int32_t advanceOf(GraphicsFont* font, char32_t cp) {
    if (!font)
        return 0;
    const GlyphInfo& glyph = *font->getGlyph(cp);
    // The left bearing and the rest are scaled and truncated separately, and a non-zero part that
    // truncates to 0 counts as 1. With scale 2, left 3 and a sum of 11 the result is 1 + 5 = 6,
    // not 14 / 2 = 7. Merging the two divisions would make measured widths drift from the drawn
    // text.
    const float scale = font->scale();
    auto left = static_cast<std::int32_t>(static_cast<float>(glyph.left) / scale);
    if (glyph.left != 0 && left == 0)
        left = 1;
    const std::int32_t sum = glyph.rightBearing + glyph.width;
    auto rest = static_cast<std::int32_t>(static_cast<float>(sum) / scale);
    if (sum != 0 && rest == 0)
        rest = 1;
    return left + rest;
}

// Every other code, kSingleLine included, becomes left. That is harmless for a single line,
// because singleLineLayout does not read the alignment.
std::int32_t documentAlignment(std::int32_t code) {
    switch (code) {
        case Static::kWrapCenter:
            return TextDocument::kCenter;
        case Static::kWrapRight:
            return TextDocument::kRight;
        case Static::kWrapFlow:
            return TextDocument::kFlow;
        default:
            return TextDocument::kLeft;
    }
}

// A word of the text before it is cut to a line width.
struct Word {
    // Start and length count code points of the document, not bytes of the source string.
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::int32_t styleId = 0;
    std::int32_t width = 0;
    // Total width of the whitespace after the word, kept apart so that a line's width can leave it
    // out at the line end.
    std::int32_t spaceWidth = 0;
    // Forces a line break after this word. It is a flag, not a count, so several newlines in a row
    // break the line just once.
    bool newline = false;
};

}  // namespace

Static::Static(PlayerGUI& root, const std::string& value, std::int32_t alignment,
               std::shared_ptr<GraphicsFont> font, std::uint32_t color, std::int32_t widgetKind,
               std::shared_ptr<TaskBase> action)
    : Widget(root),
      wrap(alignment != kSingleLine),
      kind(widgetKind),
      sourceText_(value),
      text_(value) {
    // Style 0 covers all text outside tags and carries the widget's own colour, font, kind and
    // action. Styles for other ids are added through setStyle.
    std::map<std::int32_t, TextStyle> styles;
    styles[0] = TextStyle{color, std::move(font), widgetKind, std::move(action)};
    document_ = std::make_unique<TextDocument>(value, documentAlignment(alignment), styles);
    focusable = kind == kLink;
    layoutDirty = true;
    // The first pass keeps words whole: the width to wrap at is not known yet.
    reflow(0);
}

// A new font can change every width, so the blocks are rebuilt. They hold whole words again until
// the next measure cuts them to the line width.
void Static::setStyle(std::int32_t id, TextStyle style) {
    document_->setStyle(id, std::move(style));
    reflow(0);
    layoutDirty = true;
}

void Static::setText(const std::string& value) {
    if (value == text_)
        return;
    text_ = value;
    // This reference points into the current document. It stays valid to the end of the function
    // because the swap leaves that document in next. Just the colour and font of style 0 are
    // carried over; styles for other ids have to be set again.
    const TextStyle& old = document_->style(0);
    std::map<std::int32_t, TextStyle> styles;
    styles[0] = TextStyle{old.color, old.font, 0, nullptr};
    auto next = std::make_unique<TextDocument>(value, document_->alignment(), styles);
    // The blocks point at the document: rebuild them before the old one goes.
    std::swap(document_, next);
    reflow(0);
    hoveredAction.reset();
    dirty = true;
}

bool Static::isLinkBlock(const Block& block) const {
    return document_->style(block.styleId).kind == TextDocument::kLinkKind;
}

// Rebuilds all blocks in two passes: first the code points are gathered into words, then each word
// is emitted whole or in pieces. A limit of 0 or less turns cutting off. Blocks come out with
// sizes but no positions, so a layout method has to run before they are drawn.
void Static::reflow(std::int32_t limit) {
    const std::u32string& cps = document_->codepoints();
    const std::size_t n = cps.size();

    // Words with their styles and the whitespace after them.
    std::vector<Word> words;
    std::int32_t style = 0;
    std::size_t i = 0;
    while (i < n) {
        std::int32_t id = 0;
        std::size_t end = 0;
        if (parseStyleTag(cps, i, id, end)) {
            // The same tag again toggles back to the plain style.
            style = id == style ? 0 : id;
            i = end + 1;
            continue;
        }
        if (isSpace(cps[i])) {
            // Whitespace not right after a word (text start, after a tag) belongs to the word
            // before it, if there is one, in that word's font.
            if (words.empty()) {
                // Whitespace before the first word is dropped, newlines included, so leading blank
                // lines take up no space.
                for (; i < n && isSpace(cps[i]); ++i) {
                }
                continue;
            }
            Word& before = words.back();
            GraphicsFont* font = document_->style(before.styleId).font.get();
            for (; i < n && isSpace(cps[i]); ++i) {
                if (cps[i] == U'\n')
                    before.newline = true;
                else
                    before.spaceWidth += advanceOf(font, U' ');
            }
            continue;
        }
        Word word;
        word.start = static_cast<std::int32_t>(i);
        word.styleId = style;
        GraphicsFont* font = document_->style(style).font.get();
        // The first character cannot start a tag here, since the outer loop has just ruled that
        // out at the same index. The word therefore takes at least one character and the outer
        // loop advances.
        for (; i < n && !isSpace(cps[i]); ++i) {
            std::int32_t tagId = 0;
            std::size_t tagEnd = 0;
            // A tag ends the word even without whitespace, giving two words with no space between
            // them, and a line may break there. A '<' that does not begin a valid tag is ordinary
            // text.
            if (cps[i] == U'<' && parseStyleTag(cps, i, tagId, tagEnd))
                break;
            word.width += advanceOf(font, cps[i]);
        }
        word.length = static_cast<std::int32_t>(i) - word.start;
        for (; i < n && isSpace(cps[i]); ++i) {
            if (cps[i] == U'\n')
                word.newline = true;
            else
                word.spaceWidth += advanceOf(font, U' ');
        }
        words.push_back(word);
    }
    if (!words.empty())
        words.back().spaceWidth = 0;  // nothing follows the last word

    blocks_.clear();
    auto emit = [&](const Word& word, std::int32_t start, std::int32_t length, std::int32_t width,
                    std::int32_t spaceWidth, bool newline, bool endsText) {
        const TextStyle& wordStyle = document_->style(word.styleId);
        FontMetrics metrics;
        // Without a font the metrics keep their default values.
        if (wordStyle.font)
            wordStyle.font->getMetrics(metrics);
        const float scale = wordStyle.font ? wordStyle.font->scale() : 1.0f;
        Block block{TextRenderBlock(document_.get(), start, length, word.styleId), start, length,
                    word.styleId};
        block.ascent = metrics.ascender;
        block.descent = metrics.descender;
        block.lineGap = static_cast<std::int32_t>(static_cast<float>(metrics.lineGap) / scale);
        block.spaceWidth = spaceWidth;
        block.newline = newline;
        block.endsText = endsText;
        block.render.setSize(width, metrics.ascender + metrics.descender);
        blocks_.push_back(std::move(block));
    };

    // Follows the flow layout's line filling, so that a cut piece takes exactly what is left
    // of its line.
    std::int32_t lineX = 0;
    bool breakAfter = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const Word& word = words[k];
        const bool last = k + 1 == words.size();
        if (breakAfter)
            lineX = 0;
        if (limit <= 0 || word.width <= limit) {
            // A word that fits on a full line is moved down whole, never cut. The comparison
            // matches the one in flowLayout; if the two differed, pieces would be cut for a
            // position they do not get.
            if (lineX > 0 && lineX + word.width > limit && limit > 0)
                lineX = 0;
            emit(word, word.start, word.length, word.width, word.spaceWidth, word.newline, last);
            lineX += word.width + word.spaceWidth;
            breakAfter = word.newline;
            continue;
        }
        GraphicsFont* font = document_->style(word.styleId).font.get();
        std::int32_t position = word.start;
        std::int32_t remaining = word.length;
        // With limit 100, lineX 40 and a word of fifteen glyphs 10 wide, the first piece takes 6
        // glyphs and fills the line. The other 9 form the last piece on the next line, and lineX
        // becomes 90 plus the space width.
        while (remaining > 0) {
            std::int32_t take = 0;
            std::int32_t width = 0;
            while (take < remaining) {
                const std::int32_t advance =
                    advanceOf(font, cps[static_cast<std::size_t>(position + take)]);
                if (lineX + width + advance > limit)
                    break;
                width += advance;
                ++take;
            }
            if (take == 0) {
                if (lineX > 0) {
                    // This round consumes nothing, but lineX is now 0, so the next one takes at
                    // least one glyph and the loop ends.
                    lineX = 0;  // nothing fits here: the piece starts the next line
                    continue;
                }
                // A single glyph wider than the line still has to go somewhere.
                width = advanceOf(font, cps[static_cast<std::size_t>(position)]);
                take = 1;
            }
            const bool lastPiece = take == remaining;
            // Trailing space and newline go to the last piece alone. Given to an earlier piece,
            // they would open a gap or force a break inside the word.
            emit(word, position, take, width, lastPiece ? word.spaceWidth : 0,
                 lastPiece && word.newline, lastPiece && last);
            lineX = lastPiece ? lineX + width + word.spaceWidth : 0;
            position += take;
            remaining -= take;
        }
        breakAfter = word.newline;
    }
}

// Fills lines greedily and sets block positions relative to the widget's corner. The outputs are
// the widest line and the total height, both 0 when there are no blocks.
void Static::flowLayout(std::int32_t limit, std::int32_t& width, std::int32_t& height) {
    width = 0;
    height = 0;
    std::size_t begin = 0;
    while (begin < blocks_.size()) {
        // The first block of a line is always placed.
        std::size_t end = begin + 1;
        std::int32_t run = blocks_[begin].render.width + blocks_[begin].spaceWidth;
        while (end < blocks_.size() && !blocks_[end - 1].newline &&
               run + blocks_[end].render.width <= limit) {
            run += blocks_[end].render.width + blocks_[end].spaceWidth;
            ++end;
        }
        std::int32_t ascent = 0;
        std::int32_t descent = 0;
        std::int32_t gap = 0;
        for (std::size_t k = begin; k < end; ++k) {
            ascent = std::max(ascent, blocks_[k].ascent);
            descent = std::max(descent, blocks_[k].descent);
            gap = std::max(gap, blocks_[k].lineGap);
        }
        // The space after the last word is left out, so right-aligned lines end at their last
        // glyph and centred ones are not pushed left.
        const std::int32_t lineWidth = run - blocks_[end - 1].spaceWidth;
        std::int32_t px = 0;
        if (document_->alignment() == TextDocument::kRight)
            px = limit - lineWidth;
        else if (document_->alignment() == TextDocument::kCenter)
            px = (limit - lineWidth) / 2;
        for (std::size_t k = begin; k < end; ++k) {
            Block& block = blocks_[k];
            block.render.x = px;
            // Puts all blocks of a line on one baseline. With ascents 10 and 14 the line's ascent
            // is 14, so the first block starts 4 lower than the second.
            block.render.y = height + ascent - block.ascent;
            px += block.render.width + block.spaceWidth;
        }
        // The line gap is added between lines, not below the last one.
        height += ascent + descent + (end < blocks_.size() ? gap : 0);
        width = std::max(width, lineWidth);
        begin = end;
    }
}

// Places all blocks in one row on a common baseline and ignores their newline flags.
void Static::singleLineLayout(std::int32_t& width, std::int32_t& height) {
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    for (const Block& block : blocks_) {
        ascent = std::max(ascent, block.ascent);
        descent = std::max(descent, block.descent);
    }
    width = 0;
    for (Block& block : blocks_) {
        block.render.x = width;
        block.render.y = ascent - block.ascent;
        width += block.render.width + block.spaceWidth;
    }
    height = blocks_.empty() ? 0 : ascent + descent;
}

void Static::measure(AbstractGraphicsContext&) {
    std::int32_t contentWidth = 0;
    std::int32_t contentHeight = 0;
    if (wrap) {
        // Without a maximum width, the current width is the wrapping limit and is kept; the text
        // then decides just the height.
        const std::int32_t limit = maxWidth != 0 ? maxWidth : w;
        // Starts from the document again, so words cut for a narrower width are whole again when
        // there is room.
        reflow(limit);
        flowLayout(limit, contentWidth, contentHeight);
        h = contentHeight;
        if (maxWidth != 0) {
            w = contentWidth;
            // Aligns again within the shrunk width. With maxWidth 200 and a widest line of 120, a
            // centred line of 80 moves from x 60 to x 20. The line breaks stay the same, because
            // every line fits in 120 and a word that did not fit in 200 does not fit now.
            flowLayout(w, contentWidth, contentHeight);
        }
    } else {
        singleLineLayout(contentWidth, contentHeight);
        w = contentWidth;
        h = contentHeight;
    }
    // A bound of 0 means none. Minimums are applied after maximums and win a conflict: a maximum
    // of 100 with a minimum of 120 gives 120.
    if (maxWidth != 0)
        w = std::min(w, maxWidth);
    if (maxHeight != 0)
        h = std::min(h, maxHeight);
    if (minWidth != 0)
        w = std::max(w, minWidth);
    if (minHeight != 0)
        h = std::max(h, minHeight);
    layoutDirty = false;
    dirty = true;
}

// Measuring waits until here, so several changes before a layout cost one measurement.
bool Static::beginLayout(AbstractGraphicsContext& context) {
    if (layoutDirty)
        measure(context);
    return !layoutDirty;
}

// The focus marker is painted by draw, so a focus change needs a repaint.
void Static::onFocus() {
    dirty = true;
}

void Static::onBlur() {
    dirty = true;
}

void Static::onMouseEnter() {
    dirty = true;
    // Covers the case where the whole widget is a link. Links inside ordinary text get their
    // cursor and underline through onMouseMove.
    if (kind == kLink) {
        cursor = kCursorHand;
        underlined = true;
    }
}

void Static::onMouseLeave() {
    if (kind == kLink)
        underlined = false;
    cursor = kCursorArrow;
    document_->hoveredStyle = 0;
    dirty = true;
}

bool Static::onMouseMove(std::int32_t px, std::int32_t py) {
    dirty = true;
    // While the mouse is captured, the pressed look follows the pointer: it goes away outside the
    // widget and returns inside.
    if (gui->captured() == this)
        pressed = hitTest(px, py);
    const Block* link = nullptr;
    for (const Block& block : blocks_) {
        // Block positions are relative to the widget, so its x and y are subtracted from the
        // pointer before the test.
        const Rect r{block.render.x, block.render.y, block.render.width, block.render.height};
        if (isLinkBlock(block) && r.contains(px - x, py - y)) {
            link = &block;
            break;
        }
    }
    if (link) {
        document_->hoveredStyle = link->styleId;
        hoveredAction = document_->style(link->styleId).action;
        cursor = kCursorHand;
    } else {
        hoveredAction.reset();
        cursor = kCursorArrow;
    }
    // Compares actions rather than blocks, so a link spread over several words or lines lights up
    // as a whole.
    for (Block& block : blocks_) {
        if (isLinkBlock(block))
            block.highlighted = document_->style(block.styleId).action == hoveredAction;
    }
    return true;
}

bool Static::onMouseDown(std::int32_t button, std::int32_t, std::int32_t) {
    // hoveredAction comes from an earlier mouse move. A press on plain text starts nothing, yet
    // the method still answers true.
    if (gui->captured() != this && button == 0 && hoveredAction) {
        pressed = true;
        gui->setCapture(this);
        dirty = true;
    }
    return true;
}

bool Static::onMouseUp(std::int32_t button, std::int32_t, std::int32_t) {
    if (activation::releaseByMouse(*this, button, pressed)) {
        cursor = kCursorArrow;
        gui->runTask(hoveredAction);
    }
    return true;
}

bool Static::onKeyDown(std::int32_t key, std::int32_t, std::int32_t) {
    return activation::pressByKey(*this, key, pressed);
}

bool Static::onKeyUp(std::int32_t key, std::int32_t, std::int32_t) {
    if (!activation::releaseByKey(*this, key, pressed))
        return false;
    // A key press has no pointer position to pick a link with, so the action of style 0 is used.
    if (!blocks_.empty())
        hoveredAction = document_->style(0).action;
    cursor = kCursorArrow;
    gui->runTask(hoveredAction);
    return true;
}

void Static::draw(AbstractGraphicsContext& context) {
    ControlsPainter& painter = gui->painter();
    std::int32_t ox = x;
    std::int32_t oy = y;
    // Shifting everything by one unit right and down makes the widget look pushed in.
    if (pressed) {
        ++ox;
        ++oy;
    }
    if (underlined && !blocks_.empty()) {
        context.setColor(document_->style(0).color);
        painter.fillRect({ox, oy + h - 1, w, 1});
    }
    for (Block& block : blocks_) {
        // The style id must match as well as the action, so of two links with different styles
        // sharing an action, just the one under the pointer is underlined.
        const bool active = isLinkBlock(block) &&
                            document_->style(block.styleId).action == hoveredAction &&
                            block.styleId == document_->hoveredStyle;
        if (kind != kLink && active) {
            context.setColor(document_->style(block.styleId).color);
            painter.fillRect({block.render.x + ox, block.render.y + block.render.height + oy - 1,
                              block.render.width, 1});
        }
        BlockDrawArgs args;
        args.context = &context;
        args.originX = ox + block.render.x;
        args.originY = oy + block.render.y;
        // Ordinary text is drawn as enabled even when the widget is disabled; a link widget or the
        // active link follows the widget's state.
        args.enabled = (kind == kLink || active) ? enabled : true;
        block.render.draw(args);
    }
    if (gui->focusVisible() == 1 && gui->focused() == this && focusable)
        painter.drawFocusMarker({ox, oy, w, h});
}
