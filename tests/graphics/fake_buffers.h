/*
 * Hands the graphics context memory that a test can read back. The vertex buffer sizes its two
 * vectors once and gives out pointers into them, so quads written through map stay readable after
 * unmap. A surface keeps the description given to CreateSurface, which toTexCoords later uses as
 * the texture size, and copies each upload into a record.
 */
#pragma once
// Display-free stand-ins for the context's vertex buffer and for surfaces: the buffer keeps
// the batch arrays readable, the surface records what is uploaded and bound.

#include <cstdint>
#include <vector>

#include "graphics/abstract_surface.h"
#include "graphics/tex_coords.h"
#include "graphics/vertex_buffer.h"

namespace fake {

class VertexBuffer final : public AbstractVertexBuffer {
public:
    void allocate(std::int32_t vertexCount, std::int32_t indexCount) override {
        // Later calls keep the first size, so pointers given out by map stay valid.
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
        // Widened before multiplying; rows count as tightly packed, so 2 x 2 pixels of 4 bytes
        // copy 16.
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
        // A zero size counts as 1, which avoids a division by zero.
        return texCoordsFor(source, desc.width ? desc.width : 1, desc.height ? desc.height : 1);
    }

    SurfaceDesc desc;
    std::vector<Upload> uploads;
    int binds = 0;
    int releases = 0;
};

}  // namespace fake
