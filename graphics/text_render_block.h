#pragma once
// A run of a document's text in one style. Measured on the thread that lays the document
// out; drawn on the render thread.

#include <cstdint>
#include <string>

#include "graphics/render_block.h"

class GraphicsFont;

// What a text block reads from the document that made it (the GUI's text document).
class TextBlockSource {
public:
    virtual const std::u32string& codepoints() const = 0;
    virtual GraphicsFont* styleFont(std::int32_t styleId) const = 0;
    virtual std::uint32_t styleColor(std::int32_t styleId) const = 0;

protected:
    ~TextBlockSource() = default;
};

class TextRenderBlock final : public RenderBlock {
public:
    static constexpr std::uint32_t kDisabledColor = 0xFF7F7F7F;

    TextRenderBlock(const TextBlockSource* document, std::int32_t first, std::int32_t count,
                    std::int32_t styleId)
        : document_(document), first_(first), count_(count), styleId_(styleId) {}

    bool measure(std::int32_t* width, std::int32_t* height) override;
    void setSize(std::int32_t newWidth, std::int32_t newHeight) override;
    // In the style's colour, or grey when not enabled.
    void draw(const BlockDrawArgs& args) override;

private:
    const TextBlockSource* document_;
    std::int32_t first_;
    std::int32_t count_;
    std::int32_t styleId_;
};
