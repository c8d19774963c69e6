/*
 * Caches rasterised glyphs by codepoint and packs their bitmaps into alpha surfaces. A glyph
 * passes through getGlyph first, which leaves its bitmap in pixels; ensureInAtlas then uploads the
 * bitmap, records its place and frees it. One mutex guards the glyph map, the pen position and the
 * atlas list.
 */
#include "graphics/graphics_font.h"

#include <algorithm>

#include "graphics/abstract_graphics_context.h"
#include "graphics/abstract_surface.h"

GraphicsFont::GraphicsFont(std::shared_ptr<AbstractTextServiceFont> font, float scale)
    : font_(std::move(font)), scale_(scale) {}

GraphicsFont::~GraphicsFont() = default;

GlyphInfo* GraphicsFont::getGlyph(std::uint32_t codepoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = glyphs_.find(codepoint);
    if (found == glyphs_.end()) {
        // The entry is made even without a font, so a missing glyph is cached as an empty one. Map
        // nodes do not move, which keeps returned pointers valid as glyphs are added.
        found = glyphs_.emplace(codepoint, GlyphInfo{}).first;
        GlyphInfo& glyph = found->second;
        if (font_)
            font_->renderGlyph(codepoint, glyph);
        // The division brings device pixels to logical ones and the cast cuts toward zero: at
        // scale 1.5 an offset of 24 becomes 16, and -10 becomes -6.
        glyph.topOffset = static_cast<std::int32_t>(glyph.topOffset / scale_);
        glyph.scale = scale_;
    }
    return &found->second;
}

void GraphicsFont::getMetrics(FontMetrics& out) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (font_) {
            font_->getMetrics(out);
        } else {
            out = FontMetrics{};
        }
    }
    out.ascender = static_cast<std::int32_t>(out.ascender / scale_);
    out.descender = static_cast<std::int32_t>(out.descender / scale_);
    out.lineExtent = static_cast<std::int32_t>(out.lineExtent / scale_);
    out.maxAdvance = static_cast<std::int32_t>(out.maxAdvance / scale_);
}

void GraphicsFont::ensureInAtlas(std::uint32_t codepoint, AbstractGraphicsContext& context) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = glyphs_.find(codepoint);
    // A glyph never requested through getGlyph is skipped. Null pixels mean it is already placed,
    // was dropped or has no bitmap.
    if (found == glyphs_.end() || !found->second.pixels)
        return;
    GlyphInfo& glyph = found->second;
    GlyphBitmap& bitmap = *glyph.pixels;

    // Each glyph keeps a one-pixel empty border, so a bitmap needs its size + 2.
    if (bitmap.width + 2 > kAtlasSize || bitmap.rows + 2 > kAtlasSize) {
        glyph.pixels.reset();
        return;
    }

    std::int32_t x = 0;
    std::int32_t y = 0;
    bool fits = false;
    if (currentAtlas_) {
        x = penX_;
        y = penY_;
        // A bitmap 20 wide at pen 500 needs 500 + 20 + 2 = 522, more than 512, so it starts a new
        // row below the tallest bitmap of the current one plus its two border pixels.
        if (bitmap.width + x + 2 > kAtlasSize) {
            x = 0;
            y = y + 2 + rowHeight_;
            rowHeight_ = 0;
        }
        fits = y + 2 + bitmap.rows <= kAtlasSize;
    }
    if (!fits) {
        std::unique_ptr<AbstractSurface> surface(context.createSurface());
        // The bitmap is kept on this path, so a later draw can try again.
        if (!surface)
            return;
        surface->CreateSurface({kSurfaceFormatAlpha, kAtlasSize, kAtlasSize});
        // The zeroed upload gives the whole surface a defined content; the borders between glyphs
        // are never written afterwards.
        PlaneImage empty;
        empty.initPlanes(kSurfaceFormatAlpha, kAtlasSize, kAtlasSize, PlaneImage::kAllocateZeroed);
        surface->upload(empty, 0, 0);
        currentAtlas_ = surface.get();
        atlases_.push_back(std::move(surface));
        x = 0;
        y = 0;
        rowHeight_ = 0;
    }

    PlaneImage image;
    image.initPlanes(kSurfaceFormatAlpha, kAtlasSize, kAtlasSize, PlaneImage::kLayoutOnly);
    image.planes[0].setPixels(bitmap.width, bitmap.rows, bitmap.pixels.data());
    currentAtlas_->upload(image, x + 1, y + 1);

    penX_ = x + bitmap.width + 2;
    penY_ = y;
    rowHeight_ = std::max(rowHeight_, bitmap.rows);
    // The recorded position is that of the bitmap itself, inside its border: a glyph placed at pen
    // (0, 0) is found at (1, 1).
    glyph.atlasX = x + 1;
    glyph.atlasY = y + 1;
    // Only the newest atlas is filled, so its index is the last one.
    glyph.atlasIndex = static_cast<std::int32_t>(atlases_.size()) - 1;
    glyph.pixels.reset();
}

AbstractSurface* GraphicsFont::atlas(std::int32_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The negative test comes first, since the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= atlases_.size())
        return nullptr;
    return atlases_[static_cast<std::size_t>(index)].get();
}

std::size_t GraphicsFont::atlasCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return atlases_.size();
}
