/*
 * Allocates a texture without pixels and deletes it again, binding and enabling through the
 * context so that the context's state cache stays in step with OpenGL.
 */
#include "graphics/texture.h"

#include "graphics/graphics_context_opengl.h"

Texture::Texture(GraphicsContextOpenGL* context, GLenum target, GLint internalFormat,
                 GLenum uploadFormat, std::int32_t width, std::int32_t height)
    : context_(context),
      target_(target),
      uploadFormat_(uploadFormat),
      width_(width),
      height_(height) {
    glGenTextures(1, &name_);
    context_->activeTexture(0);
    context_->enable(target_);
    context_->bindTexture(target_, name_);
    glTexImage2D(target_, 0, internalFormat, width_, height_, 0, uploadFormat_, GL_UNSIGNED_BYTE,
                 nullptr);
    // The default minifying filter of a 2D texture expects mipmaps. As only level 0 exists, the
    // texture would be incomplete and could not be sampled without this.
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    context_->bindTexture(target_, 0);
    context_->disable(target_);
}

Texture::~Texture() {
    // Deleting a bound texture unbinds it; the cache must not keep the stale name.
    context_->resetStateCache();
    glDeleteTextures(1, &name_);
}
