#pragma once
// The OpenGL part of the graphics context: frame start, indexed draws and a small cache of
// OpenGL state so that redundant binds and toggles are never issued.
//
// Frames drawn in parts: where the back buffer keeps the last frame (the window shows parts
// of it instead of swapping, see keepBackBuffer), a frame (Clear, the quads, flush) draws
// again only the rectangles where its quads differ from the last frame's, each wholly: the
// black quad first, then every quad, clipped to the rectangle. Elsewhere every frame is
// drawn whole.
//
// Threads: every call needs this context's OpenGL context current on the calling thread
// (the render thread while the window runs).

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "graphics/abstract_graphics_context.h"
#include "graphics/frame_damage.h"
#include "graphics/gl.h"

class VertexBufferOpenGL;

class GraphicsContextOpenGL : public AbstractGraphicsContext {
public:
    // What the driver offers, read once by initialize().
    struct Features {
        bool multitexture = false;   // ARB active texture and multi-texture coordinates
        bool pixelBuffers = false;   // ARB buffer objects
        bool shaderObjects = false;  // ARB shader objects and the core program switch
        bool baseVertex = false;     // indexed draws with a base vertex
    };

    GraphicsContextOpenGL();
    ~GraphicsContextOpenGL() override;

    bool Clear() override;
    std::unique_ptr<AbstractSurface> createSurface() override;
    std::unique_ptr<AbstractVertexBuffer> createVertexBuffer() override;
    void unbindTexture() override;
    bool drawIndexed(std::int32_t firstIndex, std::int32_t indexCount, std::int32_t vertexCount,
                     std::int32_t firstVertex) override;

    // State cache: each call is issued only when the cache holds another value. Texture
    // bindings and texture enables are per texture unit.
    void activeTexture(std::int32_t unit);
    void bindTexture(GLenum target, GLuint name);
    void enable(GLenum capability);
    void disable(GLenum capability);
    // Forgets everything: the next call of each kind is issued.
    void resetStateCache();

    bool isInitialized() const { return initialized_; }
    std::int32_t getMaxTextureSize() const { return maxTextureSize_; }
    const Features& features() const { return features_; }

    VertexBufferOpenGL* currentVertexBuffer() const { return currentVertexBuffer_; }
    void setCurrentVertexBuffer(VertexBufferOpenGL* buffer) { currentVertexBuffer_ = buffer; }

    // Full clears done so far, for tests of the size-change rule.
    std::int32_t fullClearCount() const { return fullClearCount_; }

    // What the last frame drew again (device pixels): the whole framebuffer, a part, or
    // nothing when no quad changed.
    const std::vector<Rect>& lastRedrawn() const { return redrawn_; }
    // The next frame is drawn whole.
    void redrawWhole() { damage_.invalidate(); }

protected:
    // Draws the frame's parts that changed once its last quads are known.
    void drawBatches() override;

    // Reads the driver's limits and features; derived initialize() calls it once GL is up.
    void readDriverState();

    // A derived context whose back buffer keeps its pixels from frame to frame turns frames
    // in parts on; it then shows lastRedrawn() instead of swapping.
    void keepBackBuffer(bool kept) { backBufferKept_ = kept; }
    bool backBufferKept() const { return backBufferKept_; }

    bool initialized_ = false;
    std::int32_t maxTextureSize_ = 512;
    Features features_;

private:
    using UnitKey = std::pair<std::int32_t, GLenum>;
    UnitKey keyFor(GLenum value) const;
    void drawBlackQuad();

    FrameDamage damage_;
    std::vector<Rect> redrawn_;
    bool backBufferKept_ = false;
    bool frameOpen_ = false;   // Clear ran and the frame is drawn in parts
    bool frameWhole_ = false;  // a full batch was drawn early, so all of it is drawn

    VertexBufferOpenGL* currentVertexBuffer_ = nullptr;
    std::int32_t activeUnit_ = -1;  // -1: unknown
    std::map<UnitKey, GLuint> bindings_;
    std::map<UnitKey, bool> capabilities_;
    std::int32_t clearedWidth_ = 0;
    std::int32_t clearedHeight_ = 0;
    std::int32_t fullClearCount_ = 0;
};
