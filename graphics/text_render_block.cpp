/*
 * Measures and draws one styled run by passing the document's code points and the style's font on
 * to the text layout or the graphics context. The block keeps only indices and a style id.
 */
#include "graphics/text_render_block.h"

#include "graphics/abstract_graphics_context.h"
#include "graphics/text_layout.h"

bool TextRenderBlock::measure(std::int32_t* measuredWidth, std::int32_t* measuredHeight) {
    if (!document_)
        return false;
    return text_layout::measureText(document_->codepoints(), first_, count_,
                                    document_->styleFont(styleId_), measuredWidth, measuredHeight,
                                    0);
}

void TextRenderBlock::setSize(std::int32_t newWidth, std::int32_t newHeight) {
    width = newWidth;
    height = newHeight;
}

void TextRenderBlock::draw(const BlockDrawArgs& args) {
    if (!document_ || !args.context)
        return;
    const std::uint32_t color = args.enabled ? document_->styleColor(styleId_) : kDisabledColor;
    // The colour is context state that drawText picks up, so it has to be set before that call.
    args.context->setTextColor(color);
    args.context->drawText(document_->codepoints(), first_, count_, document_->styleFont(styleId_),
                           args.originX, args.originY, width, height, text_layout::kAlignNone);
}
