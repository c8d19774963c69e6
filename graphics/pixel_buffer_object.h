#pragma once
// A pixel-unpack buffer that the caller fills while mapped. Owns the OpenGL buffer; every
// call needs the context's OpenGL context current. Kept for streamed uploads
// (lockPlanes), which the drawing stack offers and nothing in the updater uses.

#include <cstddef>

#include "graphics/abstract_pixel_buffer.h"
#include "graphics/gl.h"
#include "graphics/opengl_object.h"

class PixelBufferObject final : public AbstractPixeBuffer, public OpenGLObject {
public:
    PixelBufferObject(GraphicsContextOpenGL* context, std::size_t size);
    ~PixelBufferObject() override;

    PixelBufferObject(const PixelBufferObject&) = delete;
    PixelBufferObject& operator=(const PixelBufferObject&) = delete;

    void bind() override;
    void unbind() override;
    void map() override;
    void unmap() override;
    void* mappedData() override { return mapped_; }

    std::size_t size() const { return size_; }

private:
    void* mapped_ = nullptr;
    std::size_t size_;
    GLuint buffer_ = 0;
};
