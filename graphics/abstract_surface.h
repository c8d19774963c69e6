#pragma once
// An image the graphics context can draw. Every call needs the owning context's OpenGL
// context current on the calling thread (the render thread once the window runs).

#include <cstdint>

#include "graphics/plane_image.h"
#include "graphics/rect.h"
#include "graphics/surface_format.h"

class AbstractGraphicsContext;

class AbstractSurface {
public:
    explicit AbstractSurface(AbstractGraphicsContext* context);
    virtual ~AbstractSurface() = default;

    AbstractSurface(const AbstractSurface&) = delete;
    AbstractSurface& operator=(const AbstractSurface&) = delete;

    // (Re)creates the textures; false when the format or size cannot be served.
    virtual bool CreateSurface(const SurfaceDesc& desc) = 0;
    // Copies each plane's region into the textures at (x, y) surface pixels.
    virtual void upload(PlaneImage& image, std::int32_t x, std::int32_t y) = 0;
    // Streaming: lockPlanes points each plane at mapped pixel-buffer memory; the caller sets
    // the regions and writes the pixels; unlockPlanes sends them to the textures. Kept for the
    // drawing stack's whole set; nothing in the updater streams.
    virtual void lockPlanes(PlaneImage& image) = 0;
    virtual void unlockPlanes(PlaneImage& image) = 0;
    virtual void bind() = 0;
    virtual void release() = 0;
    virtual TexRect toTexCoords(const Rect& source) = 0;

    // Batches the source rectangle as a quad at (x, y, width, height) logical pixels in the
    // context's colour, rotated by angle radians about its centre.
    void draw(float x, float y, float width, float height, const Rect& source, float angle);

    AbstractGraphicsContext* context() const { return context_; }

    // Changes whenever what the surface draws may have changed. Stamps are unique across all
    // surfaces, so a surface made where a deleted one was never repeats its stamp.
    std::uint64_t contentStamp() const { return contentStamp_; }

protected:
    // Derived surfaces call it whenever their textures or program change.
    void contentChanged();

private:
    AbstractGraphicsContext* context_;
    std::uint64_t contentStamp_;
};
