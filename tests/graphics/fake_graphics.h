#pragma once
// Display-free stand-ins for the drawing interfaces: a context whose batch arrays and draw
// calls can be read back, surfaces that record what is uploaded, and a font with fixed
// glyph sizes.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "graphics/abstract_graphics_context.h"
#include "graphics/text_service.h"
#include "tests/graphics/fake_buffers.h"

namespace fake {

struct Draw {
    std::int32_t firstIndex, indexCount, vertexCount, firstVertex;
    std::vector<BatchVertex> vertices;  // the quads of the draw, in batch order
};

class Context final : public AbstractGraphicsContext {
public:
    Context() { prepareBatch(); }

    GraphicsContextOpenGL* asOpenGL() override { return nullptr; }
    bool Clear() override { return true; }
    bool flush() override { return flushBatches(); }
    std::unique_ptr<AbstractSurface> createSurface() override {
        auto surface = std::make_unique<Surface>(this);
        created.push_back(surface.get());
        return surface;
    }
    void getWindowSize(std::int32_t& w, std::int32_t& h) override {
        w = 800;
        h = 600;
    }
    void getFramebufferSize(std::int32_t& w, std::int32_t& h) override { getWindowSize(w, h); }
    void getWindowRect(WindowRect& out) override { out = {0, 0, 800, 600}; }
    bool swapBuffers() override { return true; }
    bool initialize() override { return true; }
    bool isAvailable() override { return true; }
    std::unique_ptr<AbstractVertexBuffer> createVertexBuffer() override {
        auto created = std::make_unique<VertexBuffer>();
        buffer = created.get();
        return created;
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

    VertexBuffer* buffer = nullptr;  // owned by the base
    std::vector<Draw> draws;
    std::vector<Surface*> created;  // owned by whoever asked for them
};

// A glyph of a fixed font: its device-pixel box and advance parts.
struct GlyphShape {
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t rightBearing = 0;
    std::int32_t rows = 0;
    std::int32_t top = 0;  // bitmap top above the baseline
    std::int32_t bearingY = 0;
};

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

}  // namespace fake
