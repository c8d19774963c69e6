#pragma once
// The OpenGL part of the graphics context: frame start, indexed draws and a small cache of
// OpenGL state so that redundant binds and toggles are never issued.
//
// A frame (Clear, the quads, flush) is drawn into an offscreen canvas that keeps the last
// frame, and only the rectangles where this frame's quads differ from the last frame's are
// drawn again, each wholly: black quad first, then every quad, clipped to the rectangle. The
// flush ends the frame and copies the canvas to the window's back buffer. Without frame
// buffer objects, every frame is drawn whole into the back buffer.
//
// Threads: every call needs this context's OpenGL context current on the calling thread
// (the render thread while the window runs).

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "graphics/abstract_graphics_context.h"
#include "graphics/frame_canvas.h"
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

    GraphicsContextOpenGL* asOpenGL() override { return this; }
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
    // nothing when no quad changed. For tests.
    const std::vector<DeviceRect>& lastRedrawn() const { return redrawn_; }
    // The next frame is drawn whole.
    void redrawWhole() { damage_.invalidate(); }
    // Deletes the canvas. A window that goes before this object calls it while its OpenGL
    // context is still current.
    void releaseFrameCanvas() { canvas_.release(); }

protected:
    // Draws the frame's parts that changed once its last quads are known.
    void drawBatches() override;

    // Reads the driver's limits and features; derived initialize() calls it once GL is up.
    void readDriverState();

    bool initialized_ = false;
    std::int32_t maxTextureSize_ = 512;
    Features features_;

private:
    using UnitKey = std::pair<std::int32_t, GLenum>;
    UnitKey keyFor(GLenum value) const;
    void drawBlackQuad();

    FrameCanvas canvas_{this};
    FrameDamage damage_;
    std::vector<DeviceRect> redrawn_;
    bool frameOpen_ = false;   // Clear ran and the frame goes to the canvas
    bool frameWhole_ = false;  // a full batch was drawn early, so all of it is drawn
    bool blackQuadPending_ = false;

    VertexBufferOpenGL* currentVertexBuffer_ = nullptr;
    std::int32_t activeUnit_ = -1;  // -1: unknown
    std::map<UnitKey, GLuint> bindings_;
    std::map<UnitKey, bool> capabilities_;
    std::int32_t clearedWidth_ = 0;
    std::int32_t clearedHeight_ = 0;
    std::int32_t fullClearCount_ = 0;
};
