/*
 * Starts frames, draws the batched quads and issues indexed draws, with a cache in front of OpenGL
 * that skips repeated texture binds and toggles. Clear must come first in a frame: it sets the
 * viewport and projection, records the framebuffer size and chooses between a whole frame and one
 * in parts. drawBatches then follows that choice, either passing straight to the base class or
 * comparing the quads with the last frame through FrameDamage. The recorded size also serves the
 * black quad and the scissor boxes.
 */
#include "graphics/graphics_context_opengl.h"

#include "graphics/surface_opengl.h"
#include "graphics/vertex_buffer_opengl.h"

namespace {

bool isTextureTarget(GLenum value) {
    return value == GL_TEXTURE_1D || value == GL_TEXTURE_2D || value == GL_TEXTURE_3D ||
           value == GL_TEXTURE_CUBE_MAP || value == GL_TEXTURE_RECTANGLE;
}

}  // namespace

GraphicsContextOpenGL::GraphicsContextOpenGL() = default;

GraphicsContextOpenGL::~GraphicsContextOpenGL() {
    releaseVertexBuffer();
}

void GraphicsContextOpenGL::readDriverState() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    maxTextureSize_ = size;
    features_.multitexture = glActiveTextureARB != nullptr && glMultiTexCoord2fARB != nullptr;
    features_.pixelBuffers = glGenBuffersARB != nullptr;
    features_.shaderObjects = glCreateProgramObjectARB != nullptr && glUseProgram != nullptr;
    features_.baseVertex = glDrawElementsBaseVertex != nullptr;
}

GraphicsContextOpenGL::UnitKey GraphicsContextOpenGL::keyFor(GLenum value) const {
    // OpenGL keeps texture bindings and texture enables per unit, but other capabilities once.
    // With unit 2 active, GL_TEXTURE_2D gets the key {2, GL_TEXTURE_2D} while GL_BLEND stays {0,
    // GL_BLEND}, so switching units does not forget blending.
    return {isTextureTarget(value) ? activeUnit_ : 0, value};
}

void GraphicsContextOpenGL::activeTexture(std::int32_t unit) {
    // Without multitexture the entry point may be null and must not be called; unit 0 is then the
    // one unit there is.
    if (!features_.multitexture) {
        activeUnit_ = 0;
        return;
    }
    if (activeUnit_ == unit)
        return;
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    activeUnit_ = unit;
}

void GraphicsContextOpenGL::bindTexture(GLenum target, GLuint name) {
    const UnitKey key = keyFor(target);
    const auto found = bindings_.find(key);
    if (found != bindings_.end() && found->second == name)
        return;
    glBindTexture(target, name);
    bindings_[key] = name;
}

void GraphicsContextOpenGL::enable(GLenum capability) {
    const UnitKey key = keyFor(capability);
    const auto found = capabilities_.find(key);
    if (found != capabilities_.end() && found->second)
        return;
    glEnable(capability);
    capabilities_[key] = true;
}

void GraphicsContextOpenGL::disable(GLenum capability) {
    const UnitKey key = keyFor(capability);
    const auto found = capabilities_.find(key);
    if (found != capabilities_.end() && !found->second)
        return;
    glDisable(capability);
    capabilities_[key] = false;
}

void GraphicsContextOpenGL::resetStateCache() {
    bindings_.clear();
    capabilities_.clear();
    // No real unit equals -1, so the next activeTexture is issued. A bind made before it is filed
    // under -1 and cannot pass for the known state of a unit.
    activeUnit_ = -1;
}

bool GraphicsContextOpenGL::Clear() {
    if (!initialized_)
        return false;
    std::int32_t fw = 0;
    std::int32_t fh = 0;
    getFramebufferSize(fw, fh);
    frameOpen_ = backBufferKept_;
    frameWhole_ = false;
    glViewport(0, 0, fw, fh);
    disable(GL_DEPTH_TEST);
    disable(GL_LIGHTING);

    // A full clear only when the size changed; otherwise the black quad starts the frame.
    if (fw != clearedWidth_ || fh != clearedHeight_) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                GL_ACCUM_BUFFER_BIT);
        clearedWidth_ = fw;
        clearedHeight_ = fh;
        ++fullClearCount_;
        // The clear has wiped the pixels a frame in parts would build on, so this frame may not
        // rely on the last one.
        damage_.invalidate();
    }

    // Device pixel (0, 0) is the top-left corner and y grows downward.
    GLfloat projection[16] = {};
    // The matrix is column-major, with the translation in elements 12 and 13. For a framebuffer
    // 800 wide, x = 0 gives -1 and x = 800 gives 800 * 0.0025 - 1 = 1; for a height of 600, y = 0
    // gives 1 and y = 600 gives -1.
    projection[0] = 2.0f / static_cast<float>(fw);
    projection[5] = -2.0f / static_cast<float>(fh);
    projection[10] = 1;
    projection[12] = -1;
    projection[13] = 1;
    projection[15] = 1;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);

    // In parts, the black quad waits for the flush, which knows what to draw again.
    if (!frameOpen_)
        drawBlackQuad();

    // Each frame starts with an empty cache, so its first binds and toggles reach OpenGL even if
    // calls that bypass the cache changed the state.
    resetStateCache();
    enable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

void GraphicsContextOpenGL::drawBlackQuad() {
    activeTexture(0);
    // Texture 0 leaves the quad untextured. Its alpha of 1 makes it replace what lies below even
    // with blending on.
    bindTexture(GL_TEXTURE_2D, 0);
    glColor4f(0, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(static_cast<float>(clearedWidth_), 0);
    glVertex2f(static_cast<float>(clearedWidth_), static_cast<float>(clearedHeight_));
    glVertex2f(0, static_cast<float>(clearedHeight_));
    glEnd();
}

void GraphicsContextOpenGL::drawBatches() {
    if (!frameOpen_) {
        AbstractGraphicsContext::drawBatches();
        return;
    }
    // Every batch is recorded before any is drawn, on early flushes too, so the comparison with
    // the last frame covers all the frame's quads.
    for (const Batch& batch : batches()) {
        damage_.add(batch.surface->contentStamp(), batchedVertices() + batch.firstVertex,
                    batch.vertexCount);
    }
    if (flushingFullBatch() || frameWhole_) {
        // Drawn before the frame's end is known: this frame is drawn whole, batch by batch,
        // starting with the black quad.
        if (!frameWhole_)
            drawBlackQuad();
        frameWhole_ = true;
        damage_.invalidate();
        AbstractGraphicsContext::drawBatches();
        // More quads will follow: frameOpen_ stays set, and frameWhole_ sends the next call down
        // this branch again without a second black quad.
        if (flushingFullBatch())
            return;
        redrawn_ = damage_.finish(clearedWidth_, clearedHeight_);
    } else {
        redrawn_ = damage_.finish(clearedWidth_, clearedHeight_);
        glEnable(GL_SCISSOR_TEST);
        // All batches are replayed for each rectangle and the scissor discards what falls outside.
        // A rectangle with y = 10 and h = 20 in a height of 600 gets the scissor row 600 - 10 - 20
        // = 570. An empty list draws nothing.
        for (const Rect& rect : redrawn_) {
            // Scissor boxes count rows from the bottom.
            glScissor(rect.x, clearedHeight_ - rect.y - rect.h, rect.w, rect.h);
            drawBlackQuad();
            AbstractGraphicsContext::drawBatches();
        }
        // The scissor test also limits glClear, so leaving it on would clip the next full clear.
        glDisable(GL_SCISSOR_TEST);
    }
    frameOpen_ = false;
}

std::unique_ptr<AbstractSurface> GraphicsContextOpenGL::createSurface() {
    if (!initialized_)
        return nullptr;
    return std::make_unique<SurfaceOpenGL>(this);
}

std::unique_ptr<AbstractVertexBuffer> GraphicsContextOpenGL::createVertexBuffer() {
    if (!initialized_)
        return nullptr;
    return std::make_unique<VertexBufferOpenGL>(this);
}

void GraphicsContextOpenGL::unbindTexture() {
    bindTexture(GL_TEXTURE_2D, 0);
}

bool GraphicsContextOpenGL::drawIndexed(std::int32_t firstIndex, std::int32_t indexCount,
                                        std::int32_t, std::int32_t firstVertex) {
    if (!initialized_ || !currentVertexBuffer_)
        return false;
    // Indices are 16-bit and relative to firstVertex: with firstVertex 100, index 3 means vertex
    // 103. The driver adds the offset where it can; otherwise the buffer's arrays are pointed at
    // that vertex before the draw.
    const std::uint16_t* indices = currentVertexBuffer_->indexData() + firstIndex;
    if (features_.baseVertex) {
        glDrawElementsBaseVertex(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices, firstVertex);
    } else {
        currentVertexBuffer_->pointArraysAt(firstVertex);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
    }
    return true;
}
