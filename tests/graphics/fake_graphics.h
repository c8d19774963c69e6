#pragma once
// Display-free stand-ins for the drawing interfaces: a context whose batch arrays and draw
// calls can be read back, surfaces that record what is uploaded, and a font with fixed
// glyph sizes.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "graphics/abstract_graphics_context.h"
#include "graphics/abstract_surface.h"
#include "graphics/tex_coords.h"
#include "graphics/text_service.h"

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
