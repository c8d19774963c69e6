#pragma once
// A font with its glyph cache and its glyph atlases: 512 x 512 alpha surfaces into which
// glyph bitmaps are packed in rows on first draw.
//
// Threads: getGlyph and getMetrics may run on any thread (the cache is guarded by the
// mutex); ensureInAtlas and atlas() need the OpenGL context and run on the render thread
// only. A GlyphInfo pointer stays valid for the font's life; the fields that measuring reads
// never change after the glyph is cached.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/text_service.h"

class AbstractGraphicsContext;
class AbstractSurface;

class GraphicsFont {
public:
    static constexpr std::int32_t kAtlasSize = 512;

    GraphicsFont(std::shared_ptr<AbstractTextServiceFont> font, float scale);
    ~GraphicsFont();

    GraphicsFont(const GraphicsFont&) = delete;
    GraphicsFont& operator=(const GraphicsFont&) = delete;

    // The cached glyph, rasterised on first request.
    GlyphInfo* getGlyph(std::uint32_t codepoint);
    // Places the glyph's bitmap in the current atlas, starting a new atlas when it is full.
    // A bitmap larger than an empty atlas is dropped: the glyph is then never drawn.
    void ensureInAtlas(std::uint32_t codepoint, AbstractGraphicsContext& context);
    // Vertical extents and the widest advance in logical pixels, the rest in device pixels.
    void getMetrics(FontMetrics& out);
    bool isUnitScale() const { return scale_ == 1.0f; }
    float scale() const { return scale_; }

    AbstractSurface* atlas(std::int32_t index) const;
    std::size_t atlasCount() const;

private:
    std::shared_ptr<AbstractTextServiceFont> font_;
    AbstractSurface* currentAtlas_ = nullptr;
    std::int32_t rowHeight_ = 0;
    std::int32_t penX_ = 0;
    std::int32_t penY_ = 0;
    std::vector<std::unique_ptr<AbstractSurface>> atlases_;
    std::map<std::uint32_t, GlyphInfo> glyphs_;
    mutable std::mutex mutex_;
    float scale_;
};
