#pragma once
// A block of styled UTF-8 text, optionally wrapping, laid out into one text block per word.
// Markup: "<id>" switches to style id and the same tag again switches back to style 0; a
// malformed tag ("<>", "<a>", "<" without ">") is shown as it is written. A style of kind 1
// (or the whole widget with kind 1) is a link that runs its task when clicked.
//
// Threads: as Widget. setText from another thread needs the root's lock (GUIBuildLock or
// rootLock) and is followed by layoutDirty = true.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/text_render_block.h"
#include "gui/text_document.h"
#include "gui/widget.h"

class GraphicsFont;
class TaskBase;

class Static : public Widget {
public:
    // Alignment codes of the constructor.
    enum AlignCode : std::int32_t {
        kSingleLine = 0,  // no wrapping, left
        kWrapLeft = 1,
        kWrapCenter = 2,
        kWrapRight = 3,
        kWrapFlow = 4,  // laid out like left
    };
    enum Kind : std::int32_t { kText = 0, kLink = 1 };

    // One word (or piece of a cut word) of the text, placed relative to the widget.
    struct Block {
        TextRenderBlock render;  // its x, y, width and height are the placed rectangle
        std::int32_t start = 0;  // code-point range in the document
        std::int32_t length = 0;
        std::int32_t styleId = 0;
        std::int32_t ascent = 0;  // line metrics of the style's font, logical pixels
        std::int32_t descent = 0;
        std::int32_t lineGap = 0;
        std::int32_t spaceWidth = 0;  // whitespace after the block
        bool endsText = false;
        bool newline = false;  // a line break follows
        bool highlighted = false;
    };

    Static(PlayerGUI& gui, const std::string& text, std::int32_t alignment,
           std::shared_ptr<GraphicsFont> font, std::uint32_t color, std::int32_t kind = kText,
           std::shared_ptr<TaskBase> action = nullptr);

    void onFocus() override;
    void onBlur() override;
    bool onMouseMove(std::int32_t px, std::int32_t py) override;
    bool onMouseDown(std::int32_t button, std::int32_t px, std::int32_t py) override;
    bool onMouseUp(std::int32_t button, std::int32_t px, std::int32_t py) override;
    void onMouseEnter() override;
    void onMouseLeave() override;
    bool onKeyDown(std::int32_t key, std::int32_t scancode, std::int32_t mods) override;
    bool onKeyUp(std::int32_t key, std::int32_t scancode, std::int32_t mods) override;
    void draw(AbstractGraphicsContext& context) override;
    bool beginLayout(AbstractGraphicsContext& context) override;

    // Replaces the text, keeping style 0's font and colour; set layoutDirty afterwards.
    void setText(const std::string& value);
    // Sets w and h from the text (see the limits below).
    void measure(AbstractGraphicsContext& context);
    // Adds or replaces a style that markup tags can switch to.
    void setStyle(std::int32_t id, TextStyle style);

    const std::string& text() const { return text_; }
    const TextDocument& document() const { return *document_; }
    const std::vector<Block>& blocks() const { return blocks_; }

    bool wrap;
    std::int32_t kind;
    bool pressed = false;
    bool underlined = false;
    std::shared_ptr<TaskBase> hoveredAction;
    std::int32_t minWidth = 0;  // 0: no limit
    std::int32_t minHeight = 0;
    std::int32_t maxWidth = 0;
    std::int32_t maxHeight = 0;

private:
    // Splits the document into blocks; with a positive limit, words wider than it are cut.
    void reflow(std::int32_t limit);
    // Places the blocks in lines of at most `limit`; answers the content size.
    void flowLayout(std::int32_t limit, std::int32_t& width, std::int32_t& height);
    void singleLineLayout(std::int32_t& width, std::int32_t& height);
    bool isLinkBlock(const Block& block) const;

    std::string sourceText_;
    std::string text_;
    std::unique_ptr<TextDocument> document_;
    std::vector<Block> blocks_;
};
