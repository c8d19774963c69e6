#pragma once
// A surface made of OpenGL textures (one to three planes) and, for YUV formats, the program
// that converts them. Every call needs the context's OpenGL context current.

#include <memory>

#include "graphics/abstract_surface.h"
#include "graphics/texture_set.h"

class GraphicsContextOpenGL;

class SurfaceOpenGL final : public AbstractSurface {
public:
    explicit SurfaceOpenGL(GraphicsContextOpenGL* context);
    ~SurfaceOpenGL() override;

    bool CreateSurface(const SurfaceDesc& desc) override;
    void upload(PlaneImage& image, std::int32_t x, std::int32_t y) override;
    void lockPlanes(PlaneImage& image) override;
    void unlockPlanes(PlaneImage& image) override;
    void bind() override;
    void release() override;
    TexRect toTexCoords(const Rect& source) override;

    // The texture set, null before the first CreateSurface (for tests and diagnostics).
    const TextureSet* textures() const { return textures_.get(); }

private:
    void uploadPlane(Plane& plane, std::size_t index, std::int32_t x, std::int32_t y);

    GraphicsContextOpenGL* gl_;
    std::unique_ptr<TextureSet> textures_;
};
