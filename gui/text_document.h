#pragma once
// The styled text of a Static: the decoded code points (markup tags included; the layout
// skips them) and the styles its markup switches between.
//
// Threads: built and changed under the GUI root's lock; read by the render thread when the
// text blocks draw.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "graphics/text_render_block.h"

class GraphicsFont;
class TaskBase;

struct TextStyle {
    std::uint32_t color = 0xFFFFFFFF;
    std::shared_ptr<GraphicsFont> font;
    std::int32_t kind = 0;  // 1: a link that runs `action` when clicked
    std::shared_ptr<TaskBase> action;
};

class TextDocument final : public TextBlockSource {
public:
    enum Alignment : std::int32_t { kLeft = 1, kRight = 2, kCenter = 3, kFlow = 4 };
    static constexpr std::int32_t kLinkKind = 1;

    TextDocument(const std::string& text, std::int32_t alignment,
                 std::map<std::int32_t, TextStyle> styles);

    // The style of that id, or style 0 for an id without a style of its own. Throws
    // std::out_of_range("invalid map<K, T> key") when the document has no style 0.
    const TextStyle& style(std::int32_t id) const;
    void setStyle(std::int32_t id, TextStyle value) { styles_[id] = std::move(value); }

    const std::string& text() const { return text_; }
    std::int32_t alignment() const { return alignment_; }

    // TextBlockSource.
    const std::u32string& codepoints() const override { return codepoints_; }
    GraphicsFont* styleFont(std::int32_t id) const override;
    std::uint32_t styleColor(std::int32_t id) const override;

    std::int32_t hoveredStyle = 0;

private:
    std::string text_;
    std::u32string codepoints_;
    std::map<std::int32_t, TextStyle> styles_;
    std::int32_t alignment_;
};

// A markup tag "<id>" at `at`: a signed decimal integer between '<' and '>'. Answers false for
// anything else (empty, not a number, out of range, not closed), which the text then shows
// literally.
bool parseStyleTag(const std::u32string& codepoints, std::size_t at, std::int32_t& id,
                   std::size_t& end);
