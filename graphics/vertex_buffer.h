#pragma once
// The memory a frame's quads are batched into.

#include <cstdint>

// One batched vertex, laid out as OpenGL reads it (24 bytes).
struct BatchVertex {
    float x, y, z;
    std::uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(BatchVertex) == 24, "OpenGL reads 24-byte vertices");

class AbstractVertexBuffer {
public:
    virtual ~AbstractVertexBuffer() = default;
    // Only the first call allocates.
    virtual void allocate(std::int32_t vertexCount, std::int32_t indexCount) = 0;
    virtual void bind() = 0;
    virtual void orphan() = 0;
    virtual void map(BatchVertex** vertices, std::uint16_t** indices) = 0;
    virtual void unmap() = 0;
};
