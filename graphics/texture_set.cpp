/*
 * Creates the one to three plane textures that a surface format needs, sized from the set's width
 * and height.
 */
#include "graphics/texture_set.h"

#include "graphics/surface_format.h"

void TextureSet::createPlaneTextures() {
    // Clearing all planes first leaves the unused ones null when the new format has fewer planes
    // or is unknown.
    for (auto& plane : planes)
        plane.reset();
    const std::int32_t w = width;
    const std::int32_t h = height;
    auto make = [this](GLint internalFormat, GLenum uploadFormat, std::int32_t tw,
                       std::int32_t th) {
        return std::make_unique<Texture>(context, target, internalFormat, uploadFormat, tw, th);
    };
    switch (format) {
        case kSurfaceFormatAlpha:
            planes[0] = make(GL_ALPHA, GL_ALPHA, w, h);
            break;
        case kSurfaceFormatRGBA:
            planes[0] = make(GL_RGBA, GL_RGBA, w, h);
            break;
        case kSurfaceFormatBGRA:
            planes[0] = make(GL_RGBA, GL_BGRA, w, h);
            break;
        case kSurfaceFormatYUV420SemiPlanar:
            planes[0] = make(GL_LUMINANCE, GL_LUMINANCE, w, h);
            // Each texel carries a chroma pair, U as luminance and V as alpha, which the shader
            // reads as r and a. A 640x480 surface gets a 320x240 plane here.
            planes[1] = make(GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, w / 2, h / 2);
            break;
        case kSurfaceFormatYUV420Planar:
            planes[0] = make(GL_LUMINANCE, GL_LUMINANCE, w, h);
            planes[1] = make(GL_LUMINANCE, GL_LUMINANCE, w / 2, h / 2);
            planes[2] = make(GL_LUMINANCE, GL_LUMINANCE, w / 2, h / 2);
            break;
        case kSurfaceFormatYUV422Packed:
            // One four-byte texel holds two pixels, so 640 pixels need 320 texels per row.
            planes[0] = make(GL_RGBA, GL_BGRA, w / 2, h);
            break;
        default:
            break;
    }
}
