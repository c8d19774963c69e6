#pragma once
// The one object everything on screen is drawn through. Quads of a frame are batched into one
// vertex and index array and drawn per run of quads that share a surface.
//
// Threads: only the owner thread batches and flushes (drawQuad and flush throw
// "only main thread!" elsewhere); that is the constructing thread until setOwnerThread() is
// called, then the thread that last called it (the render thread, every frame).
// measureText needs no OpenGL and may run on any thread that may use the font.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/cursor_image.h"
#include "graphics/rect.h"
#include "graphics/vertex_buffer.h"

class AbstractSurface;
class AbstractTextService;
class GraphicsFont;

class AbstractGraphicsContext {
public:
    // A batch never holds more than this: 1024 quads.
    static constexpr std::int32_t kMaxVertices = 4096;
    static constexpr std::int32_t kMaxIndices = 8192;

    // A run of consecutive quads drawn from one surface.
    struct Batch {
        AbstractSurface* surface;
        std::int32_t firstVertex;
        std::int32_t vertexCount;
        std::int32_t firstIndex;
        std::int32_t indexCount;
    };

    AbstractGraphicsContext();
    virtual ~AbstractGraphicsContext();

    AbstractGraphicsContext(const AbstractGraphicsContext&) = delete;
    AbstractGraphicsContext& operator=(const AbstractGraphicsContext&) = delete;

    virtual bool Clear() = 0;
    virtual bool flush() = 0;
    // The caller owns the surface; null before initialisation.
    virtual std::unique_ptr<AbstractSurface> createSurface() = 0;
    virtual void getWindowSize(std::int32_t& width, std::int32_t& height) = 0;
    virtual void getFramebufferSize(std::int32_t& width, std::int32_t& height) = 0;
    virtual void getLogicalSize(std::int32_t& width, std::int32_t& height);
    virtual void getWindowRect(WindowRect& out) = 0;
    virtual void setCursor(std::int32_t shape);
    // The same image object shown again reuses its cursor.
    virtual void setCustomCursor(std::shared_ptr<const CursorImage> image);
    virtual const char* getClipboardText();
    virtual void setClipboardText(const char* text);
    virtual bool swapBuffers() = 0;
    virtual bool initialize() = 0;
    virtual bool isAvailable() = 0;
    virtual std::unique_ptr<AbstractVertexBuffer> createVertexBuffer() = 0;
    virtual void unbindTexture() = 0;
    virtual bool drawIndexed(std::int32_t firstIndex, std::int32_t indexCount,
                             std::int32_t vertexCount, std::int32_t firstVertex) = 0;

    // Initialises OpenGL and the batch arrays; throws "error" when OpenGL cannot start.
    bool prepareBatch();

    bool setColor(std::uint32_t value);
    bool setTextColor(std::uint32_t value);
    std::uint32_t getColor() const { return color_; }
    std::uint32_t getTextColor() const { return textColor_; }

    // Logical pixels are multiplied by the scale when vertices are built.
    void setScale(float value) { scale_ = value; }
    float getScale() const { return scale_; }
    void setDpi(std::int32_t value) { dpi_ = value; }
    std::int32_t getDpi() const { return dpi_; }

    AbstractTextService* getTextService() const { return textService_.get(); }

    // The calling thread becomes the only one allowed to batch and flush.
    void setOwnerThread() { ownerThread_ = std::this_thread::get_id(); }

    // Batches one quad (logical pixels; angle in radians, clockwise on screen about the
    // quad's centre). Flushes first when the arrays are full.
    void drawQuad(AbstractSurface* surface, float x, float y, float width, float height,
                  const TexRect& tex, std::uint32_t quadColor, float angle);

    // Text layout and drawing of code points [first, first + count) (count < 0: to the end)
    // in logical pixels.
    bool measureText(const std::u32string& codepoints, std::int32_t first, std::int32_t count,
                     GraphicsFont* font, std::int32_t* width, std::int32_t* height,
                     std::int32_t wrap);
    bool drawText(const std::u32string& codepoints, std::int32_t first, std::int32_t count,
                  GraphicsFont* font, std::int32_t x, std::int32_t y, std::int32_t boxWidth,
                  std::int32_t boxHeight, std::int32_t align);

    // The batch so far, for the flush of derived contexts and for tests.
    const std::vector<Batch>& batches() const { return batches_; }
    std::int32_t batchedVertexCount() const { return vertexCount_; }
    std::int32_t batchedIndexCount() const { return indexCount_; }

protected:
    // Throws "only main thread!" unless called on the owner thread.
    void checkOwnerThread() const;

    // The shared part of every flush: draws the batches (drawBatches) and empties them.
    bool flushBatches();

    // Draws the batches as they stand, in order; flushBatches calls it with the vertex
    // buffer bound. A context that draws a frame in parts overrides it.
    virtual void drawBatches();

    // The vertices batched so far (batchedVertexCount of them).
    const BatchVertex* batchedVertices() const { return vertices_; }

    // True while a flush runs because the arrays were full in the middle of a frame.
    bool flushingFullBatch() const { return flushingFullBatch_; }

    // Destroys the vertex buffer. A derived context calls it in its destructor: the buffer
    // calls back into the context that made it, which must still be whole then.
    void releaseVertexBuffer();

    std::unique_ptr<AbstractTextService> textService_;

private:
    std::uint32_t color_ = 0xFFFFFFFF;
    std::uint32_t textColor_ = 0xFFFFFFFF;
    std::unique_ptr<AbstractVertexBuffer> vertexBuffer_;
    std::int32_t vertexCount_ = 0;
    std::int32_t indexCount_ = 0;
    BatchVertex* vertices_ = nullptr;
    std::uint16_t* indices_ = nullptr;
    std::vector<Batch> batches_;
    bool flushingFullBatch_ = false;
    float scale_ = 1.0f;
    std::int32_t dpi_ = 96;
    std::atomic<std::thread::id> ownerThread_;
};
