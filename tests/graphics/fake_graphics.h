#pragma once
// The one display-free graphics context of the tests: it records the draws it is asked for
// (with their quads), the surfaces it made and the cursor it was asked to show, and can be
// told to fail surfaces. Its vertex buffer keeps the batch arrays readable, its surfaces
// record what is uploaded and bound, and its text service makes fonts of fixed glyph sizes
// and counts them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/abstract_graphics_context.h"
#include "graphics/abstract_surface.h"
#include "graphics/font_metrics.h"
#include "graphics/graphics_font.h"
#include "graphics/tex_coords.h"
#include "graphics/text_service.h"
#include "graphics/vertex_buffer.h"

namespace fake {

class VertexBuffer final : public AbstractVertexBuffer {
public:
    void allocate(std::int32_t vertexCount, std::int32_t indexCount) override {
        if (!vertices.empty())
            return;
        vertices.resize(static_cast<std::size_t>(vertexCount));
        indices.resize(static_cast<std::size_t>(indexCount));
    }
    void bind() override {}
    void orphan() override {}
    void map(BatchVertex** v, std::uint16_t** i) override {
        *v = vertices.data();
        *i = indices.data();
    }
    void unmap() override {}

    std::vector<BatchVertex> vertices;
    std::vector<std::uint16_t> indices;
};

struct Upload {
    std::int32_t x, y, width, height;
    std::vector<std::uint8_t> pixels;
};

class Surface final : public AbstractSurface {
public:
    using AbstractSurface::AbstractSurface;

    bool CreateSurface(const SurfaceDesc& value) override {
        desc = value;
        return true;
    }
    void upload(PlaneImage& image, std::int32_t x, std::int32_t y) override {
        const Plane& plane = image.planes[0];
        Upload record{x, y, plane.regionWidth, plane.regionHeight, {}};
        const std::size_t bytes =
            static_cast<std::size_t>(plane.regionWidth) * plane.regionHeight * plane.bytesPerUnit;
        if (plane.data)
            record.pixels.assign(plane.data, plane.data + bytes);
        uploads.push_back(std::move(record));
    }
    void lockPlanes(PlaneImage&) override {}
    void unlockPlanes(PlaneImage&) override {}
    void bind() override { ++binds; }
    void release() override { ++releases; }
    TexRect toTexCoords(const Rect& source) override {
        return texCoordsFor(source, desc.width ? desc.width : 1, desc.height ? desc.height : 1);
    }

    SurfaceDesc desc;
    std::vector<Upload> uploads;
    int binds = 0;
    int releases = 0;
};

// A glyph of a fake font: its device-pixel box and advance parts.
struct GlyphShape {
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t rightBearing = 0;
    std::int32_t rows = 0;
    std::int32_t top = 0;  // bitmap top above the baseline
    std::int32_t bearingY = 0;
};

// A font of the shapes it is given (the fallback for the others); glyphs with rows get a
// bitmap of full coverage.
class Font final : public AbstractTextServiceFont {
public:
    void getMetrics(FontMetrics& out) override { out = metrics; }
    bool renderGlyph(std::uint32_t codepoint, GlyphInfo& out) override {
        ++renders;
        const auto found = shapes.find(codepoint);
        const GlyphShape shape = found != shapes.end() ? found->second : fallback;
        out.left = shape.left;
        out.width = shape.width;
        out.rightBearing = shape.rightBearing;
        out.rows = shape.rows;
        out.bearingY = shape.bearingY;
        out.topOffset = metrics.ascender - shape.top;
        if (shape.width * shape.rows > 0) {
            auto bitmap = std::make_unique<GlyphBitmap>();
            bitmap->width = shape.width;
            bitmap->rows = shape.rows;
            bitmap->pixels.assign(static_cast<std::size_t>(shape.width) * shape.rows, 0xFF);
            out.pixels = std::move(bitmap);
        }
        return true;
    }

    FontMetrics metrics;
    std::map<std::uint32_t, GlyphShape> shapes;
    GlyphShape fallback;
    int renders = 0;
};

// A font without bitmaps whose glyphs are all `advance` pixels wide, the space `space`.
inline std::unique_ptr<Font> makeFixedFont(std::int32_t advance, std::int32_t space) {
    auto font = std::make_unique<Font>();
    font->metrics.ascender = 12;
    font->metrics.descender = 4;
    font->metrics.lineExtent = 16;
    font->metrics.lineGap = 2;
    font->metrics.spaceAdvance = space;
    font->metrics.maxAdvance = advance;
    font->fallback = GlyphShape{0, advance, 0, 0, 12, 0};
    font->shapes[U' '] = GlyphShape{0, space, 0, 0, 12, 0};
    return font;
}

inline std::shared_ptr<GraphicsFont> fixedFont(std::int32_t advance = 10, std::int32_t space = 5) {
    return std::make_shared<GraphicsFont>(makeFixedFont(advance, space), 1.0f);
}

// Makes fixed fonts of the asked size (glyphs `points` wide); counts them, or fails them.
class TextService final : public AbstractTextService {
public:
    std::unique_ptr<AbstractTextServiceFont> createFontFromMemory(const std::uint8_t*, std::size_t,
                                                                  bool, std::int32_t points,
                                                                  std::int32_t,
                                                                  std::uint32_t) override {
        ++created;
        if (fail)
            return nullptr;
        return makeFixedFont(points, points / 2);
    }
    std::unique_ptr<AbstractTextServiceFont> createFont(const std::string&, std::int32_t,
                                                        std::int32_t, std::uint32_t) override {
        return nullptr;
    }
    int created = 0;
    bool fail = false;
};

struct Draw {
    std::int32_t firstIndex, indexCount, vertexCount, firstVertex;
    std::vector<BatchVertex> vertices;  // the quads of the draw, in batch order
};

class Context final : public AbstractGraphicsContext {
public:
    explicit Context(std::int32_t width = 860, std::int32_t height = 545)
        : width_(width), height_(height) {
        auto service = std::make_unique<TextService>();
        textService = service.get();
        textService_ = std::move(service);
        prepareBatch();
    }

    bool Clear() override { return true; }
    bool flush() override { return flushBatches(); }
    std::unique_ptr<AbstractSurface> createSurface() override {
        ++surfacesCreated;
        if (failSurfaces)
            return nullptr;
        auto surface = std::make_unique<Surface>(this);
        created.push_back(surface.get());
        return surface;
    }
    void getWindowSize(std::int32_t& w, std::int32_t& h) override {
        w = width_;
        h = height_;
    }
    void getFramebufferSize(std::int32_t& w, std::int32_t& h) override { getWindowSize(w, h); }
    void getWindowRect(WindowRect& out) override { out = {0, 0, width_, height_}; }
    bool swapBuffers() override { return true; }
    bool initialize() override { return true; }
    bool isAvailable() override { return true; }
    std::unique_ptr<AbstractVertexBuffer> createVertexBuffer() override {
        auto made = std::make_unique<VertexBuffer>();
        buffer = made.get();
        return made;
    }
    void unbindTexture() override {}
    bool drawIndexed(std::int32_t firstIndex, std::int32_t indexCount, std::int32_t vertexCount,
                     std::int32_t firstVertex) override {
        Draw draw{firstIndex, indexCount, vertexCount, firstVertex, {}};
        draw.vertices.assign(buffer->vertices.begin() + firstVertex,
                             buffer->vertices.begin() + firstVertex + vertexCount);
        draws.push_back(std::move(draw));
        return true;
    }
    void setCursor(std::int32_t shape) override { cursor = shape; }

    TextService* textService;        // owned by the base
    VertexBuffer* buffer = nullptr;  // owned by the base; the batched quads until a flush
    std::vector<Draw> draws;
    std::vector<Surface*> created;  // owned by whoever asked for them
    int surfacesCreated = 0;        // failed ones included
    bool failSurfaces = false;
    std::int32_t cursor = -1;

private:
    std::int32_t width_;
    std::int32_t height_;
};

}  // namespace fake
