#pragma once
// The textures and the optional YUV program of one surface. Same thread rule as the surface.

#include <cstdint>
#include <memory>

#include "graphics/gl.h"
#include "graphics/shader_program.h"
#include "graphics/texture.h"

class GraphicsContextOpenGL;

struct TextureSet {
    explicit TextureSet(GraphicsContextOpenGL* owner) : context(owner) {}

    // Replaces the plane textures with those of `format` at the set's size.
    void createPlaneTextures();

    GraphicsContextOpenGL* context;
    std::unique_ptr<Texture> planes[3];
    std::unique_ptr<ShaderProgram> program;
    GLenum target = GL_TEXTURE_2D;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::int32_t format = 0;
};
