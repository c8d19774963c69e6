/*
 * Keeps a surface as OpenGL textures, one for each plane of its format. CreateSurface must come
 * first: until then the other calls do nothing, or give a marker rectangle. Pixels arrive either
 * through upload, from the memory or buffer each plane names, or through lockPlanes and
 * unlockPlanes, where the caller fills mapped pixel buffers in between. Both ways end in
 * uploadPlane. For drawing, bind sets up the texture units and the program, and release undoes
 * this.
 */
#include "graphics/surface_opengl.h"

#include "app/log.h"
#include "graphics/graphics_context_opengl.h"
#include "graphics/pixel_buffer_object.h"
#include "graphics/tex_coords.h"
#include "graphics/yuv_programs.h"

SurfaceOpenGL::SurfaceOpenGL(GraphicsContextOpenGL* context)
    : AbstractSurface(context), gl_(context) {}

SurfaceOpenGL::~SurfaceOpenGL() = default;

bool SurfaceOpenGL::CreateSurface(const SurfaceDesc& desc) {
    contentChanged();
    if (!textures_)
        textures_ = std::make_unique<TextureSet>(gl_);
    // These formats have a single plane and need no colour conversion. The others are refused
    // without multitexturing.
    const bool plainFormat = desc.format == kSurfaceFormatAlpha ||
                             desc.format == kSurfaceFormatRGBA || desc.format == kSurfaceFormatBGRA;
    if (!gl_->features().multitexture && !plainFormat) {
        LOG_ERROR << "Multitexturing is required for such format: " << desc.format;
        return false;
    }
    if (gl_->getMaxTextureSize() < desc.width || gl_->getMaxTextureSize() < desc.height) {
        LOG_ERROR << "Texture size is over hw limit";
        return false;
    }
    TextureSet& set = *textures_;
    // An equal description keeps the textures as they are.
    if (set.width == desc.width && set.height == desc.height && set.format == desc.format) {
        return true;
    }
    // The program depends on the format alone, so a change of size keeps it.
    if (set.format != desc.format)
        set.program.reset();
    set.format = desc.format;
    set.width = desc.width;
    set.height = desc.height;
    if (!set.program && gl_->features().shaderObjects) {
        if (const char* source = yuvProgramSource(desc.format)) {
            set.program = std::make_unique<ShaderProgram>(gl_, source);
        }
    }
    // Takes no arguments, so the format and size must be stored in the set beforehand.
    set.createPlaneTextures();
    return true;
}

void SurfaceOpenGL::uploadPlane(Plane& plane, std::size_t index, std::int32_t x, std::int32_t y) {
    const Texture& texture = *textures_->planes[index];
    // With a buffer bound, OpenGL reads plane.data as an offset into it, not as an address.
    if (plane.pixelBuffer)
        plane.pixelBuffer->bind();
    // Rows follow each other without padding. Under OpenGL's default alignment of 4, an alpha row
    // of 5 bytes would be read as 8 and the image would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, plane.regionWidth / plane.xDivisor);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    gl_->bindTexture(texture.target(), texture.name());
    // Position and size are divided down to the plane's own units. A region of 8 x 4 at (2, 2)
    // with divisors of 2 becomes 4 x 2 at (1, 1).
    glTexSubImage2D(texture.target(), 0, x / plane.xDivisor, y / plane.yDivisor,
                    plane.regionWidth / plane.xDivisor, plane.regionHeight / plane.yDivisor,
                    texture.uploadFormat(), GL_UNSIGNED_BYTE, plane.data);
    // Left set, the row length would apply to later uploads of other widths.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_->bindTexture(texture.target(), 0);
    // A buffer left bound would turn the memory addresses of later uploads into offsets.
    if (plane.pixelBuffer)
        plane.pixelBuffer->unbind();
}

void SurfaceOpenGL::upload(PlaneImage& image, std::int32_t x, std::int32_t y) {
    if (!textures_)
        return;
    contentChanged();
    gl_->activeTexture(0);
    gl_->enable(textures_->target);
    for (std::size_t i = 0; i < 3; ++i) {
        Plane& plane = image.planes[i];
        // Skips planes the format lacks and planes with an empty region.
        if (!textures_->planes[i] || plane.regionWidth == 0 || plane.regionHeight == 0)
            continue;
        uploadPlane(plane, i, x, y);
    }
    gl_->disable(textures_->target);
}

void SurfaceOpenGL::lockPlanes(PlaneImage& image) {
    if (!textures_)
        return;
    // An image not laid out yet takes the surface's format and size. Its regions are then 0, so
    // the caller must set them before unlockPlanes or nothing is uploaded.
    if (image.planes[0].bytesPerUnit == 0) {
        image.initPlanes(textures_->format, textures_->width, textures_->height,
                         PlaneImage::kLayoutOnly);
    }
    for (Plane& plane : image.planes) {
        if (plane.bytesPerUnit == 0)
            continue;
        // The buffer stays with the image, so the next lock maps it again instead of creating
        // another.
        if (!plane.pixelBuffer) {
            // The undivided plane size is enough for every format.
            const std::size_t size = static_cast<std::size_t>(plane.bytesPerUnit) *
                                     static_cast<std::size_t>(plane.width) *
                                     static_cast<std::size_t>(plane.height);
            plane.pixelBuffer = std::make_unique<PixelBufferObject>(gl_, size);
        }
        plane.pixelBuffer->map();
        // Valid only until unlockPlanes, and null if the mapping failed.
        plane.data = static_cast<std::uint8_t*>(plane.pixelBuffer->mappedData());
    }
}

void SurfaceOpenGL::unlockPlanes(PlaneImage& image) {
    if (!textures_)
        return;
    contentChanged();
    for (std::size_t i = 0; i < 3; ++i) {
        Plane& plane = image.planes[i];
        if (!plane.pixelBuffer)
            continue;
        // OpenGL may not read from a mapped buffer, so this precedes the upload. It also comes
        // before the region test, so planes with nothing to upload are unmapped too.
        plane.pixelBuffer->unmap();
        plane.data = nullptr;  // offset 0 into the buffer
        if (!textures_->planes[i] || plane.regionWidth == 0 || plane.regionHeight == 0)
            continue;
        gl_->activeTexture(0);
        gl_->enable(textures_->target);
        uploadPlane(plane, i, 0, 0);
        gl_->disable(textures_->target);
    }
}

void SurfaceOpenGL::bind() {
    if (!textures_)
        return;
    TextureSet& set = *textures_;
    // The program must be current before its uniforms are set below.
    if (set.program)
        set.program->use();
    for (std::int32_t i = 0; i < 3; ++i) {
        const Texture* texture = set.planes[i].get();
        if (!texture)
            continue;
        gl_->activeTexture(i);
        gl_->enable(set.target);
        gl_->bindTexture(set.target, texture->name());
        if (!set.program)
            continue;
        if (i == 0) {
            // A sampler uniform holds the number of a texture unit, which here equals the plane's
            // index.
            set.program->setUniform("texy", 0);
            if (set.format == kSurfaceFormatYUV422Packed) {
                // The size of one texel in texture space: 1/512 and 1/256 for a 512 x 256 texture.
                set.program->setUniform("stepxy", 1.0f / static_cast<float>(texture->width()),
                                        1.0f / static_cast<float>(texture->height()));
            }
        } else if (i == 1) {
            set.program->setUniform(set.format == kSurfaceFormatYUV420SemiPlanar ? "texuv" : "texu",
                                    1);
        } else {
            set.program->setUniform("texv", 2);
        }
    }
}

void SurfaceOpenGL::release() {
    if (!textures_)
        return;
    TextureSet& set = *textures_;
    // Counts down so that unit 0 is the active one afterwards, as code using a single texture
    // expects.
    for (std::int32_t i = 2; i >= 0; --i) {
        if (!set.planes[i])
            continue;
        gl_->activeTexture(i);
        gl_->bindTexture(set.target, 0);
        gl_->disable(set.target);
    }
    if (set.program)
        glUseProgramObjectARB(0);
}

TexRect SurfaceOpenGL::toTexCoords(const Rect& source) {
    // Marks a surface without textures.
    if (!textures_)
        return {-1, -1, -1, -1};
    return texCoordsFor(source, textures_->width, textures_->height);
}
