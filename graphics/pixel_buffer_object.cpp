/*
 * Creates an OpenGL buffer of a fixed size and maps it into memory on request. Mapping and
 * unmapping leave no buffer bound, so an upload must call bind itself once the buffer is unmapped.
 */
#include "graphics/pixel_buffer_object.h"

PixelBufferObject::PixelBufferObject(GraphicsContextOpenGL* context, std::size_t size)
    : OpenGLObject(context), size_(size) {
    glGenBuffersARB(1, &buffer_);
    glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, buffer_);
    glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, static_cast<GLsizeiptrARB>(size), nullptr,
                    GL_STREAM_DRAW_ARB);
    glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
}

PixelBufferObject::~PixelBufferObject() {
    if (mapped_)
        unmap();
    glDeleteBuffersARB(1, &buffer_);
}

void PixelBufferObject::bind() {
    glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, buffer_);
}

void PixelBufferObject::unbind() {
    glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
}

void PixelBufferObject::map() {
    bind();
    // A second map keeps the first pointer, because OpenGL rejects mapping a mapped buffer.
    if (!mapped_)
        mapped_ = glMapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, GL_READ_WRITE_ARB);
    unbind();
}

void PixelBufferObject::unmap() {
    bind();
    if (mapped_) {
        glUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB);
        mapped_ = nullptr;
    }
    unbind();
}
