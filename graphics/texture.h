#pragma once
// One OpenGL texture of a surface plane. Owns the texture name; created and destroyed with
// the context's OpenGL context current.

#include <cstdint>

#include "graphics/gl.h"

class GraphicsContextOpenGL;

class Texture {
public:
    // Allocates level 0 (linear filters, clamped to the edge) without pixels.
    Texture(GraphicsContextOpenGL* context, GLenum target, GLint internalFormat,
            GLenum uploadFormat, std::int32_t width, std::int32_t height);
    ~Texture();

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    GLuint name() const { return name_; }
    GLenum target() const { return target_; }
    GLenum uploadFormat() const { return uploadFormat_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

private:
    GraphicsContextOpenGL* context_;
    GLuint name_ = 0;
    GLenum target_;
    GLenum uploadFormat_;
    std::int32_t width_;
    std::int32_t height_;
};
