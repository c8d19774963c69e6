#pragma once
// The batch arrays in client memory, handed to OpenGL as vertex, colour and texture
// coordinate arrays. Render thread only, with the context's OpenGL context current.

#include <cstdint>
#include <vector>

#include "graphics/vertex_buffer.h"

class GraphicsContextOpenGL;

class VertexBufferOpenGL final : public AbstractVertexBuffer {
public:
    explicit VertexBufferOpenGL(GraphicsContextOpenGL* context);
    ~VertexBufferOpenGL() override;

    VertexBufferOpenGL(const VertexBufferOpenGL&) = delete;
    VertexBufferOpenGL& operator=(const VertexBufferOpenGL&) = delete;

    void allocate(std::int32_t vertexCount, std::int32_t indexCount) override;
    void bind() override;
    void orphan() override {}
    void map(BatchVertex** vertices, std::uint16_t** indices) override;
    void unmap() override {}

    const std::uint16_t* indexData() const { return indices_.data(); }
    // Points the arrays at vertex `firstVertex`, for drivers without base-vertex draws.
    void pointArraysAt(std::int32_t firstVertex);

private:
    GraphicsContextOpenGL* context_;
    bool allocated_ = false;
    std::int32_t stride_ = 24;
    std::vector<BatchVertex> vertices_;
    std::vector<std::uint16_t> indices_;
};
