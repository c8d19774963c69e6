/*
 * Collects quads in one mapped vertex and index array and hands them to the derived context in
 * runs that share a surface. prepareBatch makes and maps the buffer, drawQuad appends to it, and
 * flushBatches unmaps it, draws, and maps it again for the next quads. The mapped pointers, the
 * two counts and the batch list describe the same buffer and have to change together.
 */
#include "graphics/abstract_graphics_context.h"

#include <cmath>
#include <stdexcept>

#include "graphics/abstract_surface.h"
#include "graphics/text_layout.h"
#include "graphics/text_service.h"

AbstractGraphicsContext::AbstractGraphicsContext() : ownerThread_(std::this_thread::get_id()) {
    batches_.reserve(16);
}

AbstractGraphicsContext::~AbstractGraphicsContext() = default;

// Clears the pointers and counts along with the buffer they refer to. Afterwards drawQuad returns
// without drawing and flushBatches returns false until prepareBatch runs again.
void AbstractGraphicsContext::releaseVertexBuffer() {
    vertices_ = nullptr;
    indices_ = nullptr;
    vertexCount_ = 0;
    indexCount_ = 0;
    batches_.clear();
    vertexBuffer_.reset();
}

void AbstractGraphicsContext::getLogicalSize(std::int32_t& width, std::int32_t& height) {
    getFramebufferSize(width, height);
    // The cast drops the fraction: 1001 framebuffer pixels at scale 1.5 give 667 logical ones.
    width = static_cast<std::int32_t>(width / scale_);
    height = static_cast<std::int32_t>(height / scale_);
}

void AbstractGraphicsContext::setCursor(std::int32_t) {}

void AbstractGraphicsContext::setCustomCursor(std::shared_ptr<const CursorImage>) {}

const char* AbstractGraphicsContext::getClipboardText() {
    return nullptr;
}

void AbstractGraphicsContext::setClipboardText(const char*) {}

bool AbstractGraphicsContext::prepareBatch() {
    if (!initialize())
        throw std::runtime_error("error");
    vertexBuffer_ = createVertexBuffer();
    vertexBuffer_->allocate(kMaxVertices, kMaxIndices);
    vertexCount_ = 0;
    indexCount_ = 0;
    vertexBuffer_->map(&vertices_, &indices_);
    return true;
}

bool AbstractGraphicsContext::setColor(std::uint32_t value) {
    color_ = value;
    return true;
}

bool AbstractGraphicsContext::setTextColor(std::uint32_t value) {
    textColor_ = value;
    return true;
}

void AbstractGraphicsContext::checkOwnerThread() const {
    // The id is atomic because setOwnerThread may store a new owner on one thread while another is
    // being checked here.
    if (ownerThread_.load() != std::this_thread::get_id()) {
        throw std::runtime_error("only main thread!");
    }
}

void AbstractGraphicsContext::drawQuad(AbstractSurface* surface, float x, float y, float width,
                                       float height, const TexRect& tex, std::uint32_t quadColor,
                                       float angle) {
    checkOwnerThread();
    if (!vertices_ || !indices_)
        return;  // prepareBatch has not run
    // Room is checked before anything is written. Vertices run out first: 1024 quads use all 4096
    // vertices but only 6144 of the 8192 indices, so quad 1025 triggers the flush. The flag lets a
    // derived flush tell this mid-frame call from the one that ends a frame.
    if (vertexCount_ + 4 > kMaxVertices || indexCount_ + 6 > kMaxIndices) {
        flushingFullBatch_ = true;
        flush();
        flushingFullBatch_ = false;
    }

    // Only neighbouring quads are merged, which keeps the drawing order and so what overlaps what:
    // surfaces A, A, B, A give three batches, not two.
    if (batches_.empty() || batches_.back().surface != surface) {
        batches_.push_back({surface, vertexCount_, 0, indexCount_, 0});
    }
    Batch& batch = batches_.back();
    batch.vertexCount += 4;
    batch.indexCount += 6;

    // Indices count from the batch's first vertex, so a batch can be drawn with a base vertex.
    const auto b = static_cast<std::uint16_t>(vertexCount_ - batch.firstVertex);
    // The corners run top left, top right, bottom right, bottom left, and the two triangles share
    // the diagonal between corners 1 and 3. With firstVertex 8 and vertexCount_ 12, b is 4 and the
    // indices are 4, 5, 7, 5, 6, 7.
    const std::uint16_t quadIndices[6] = {b,
                                          static_cast<std::uint16_t>(b + 1),
                                          static_cast<std::uint16_t>(b + 3),
                                          static_cast<std::uint16_t>(b + 1),
                                          static_cast<std::uint16_t>(b + 2),
                                          static_cast<std::uint16_t>(b + 3)};
    for (int i = 0; i < 6; ++i)
        indices_[indexCount_ + i] = quadIndices[i];

    float px[4] = {x, x + width, x + width, x};
    float py[4] = {y, y, y + height, y + height};
    const float pu[4] = {tex.u, tex.u + tex.du, tex.u + tex.du, tex.u};
    const float pv[4] = {tex.v, tex.v, tex.v + tex.dv, tex.v + tex.dv};
    // Rotates the corners about the centre before scaling. As y grows downward, a positive angle
    // turns clockwise: for a 2 x 2 quad at (0, 0), a quarter turn moves the corner (0, 0) to (2,
    // 0).
    if (angle != 0.0f) {
        const float cx = (2 * x + width) / 2;
        const float cy = (2 * y + height) / 2;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        for (int i = 0; i < 4; ++i) {
            const float dx = px[i] - cx;
            const float dy = py[i] - cy;
            px[i] = c * dx - s * dy + cx;
            py[i] = s * dx + c * dy + cy;
        }
    }
    for (int i = 0; i < 4; ++i) {
        BatchVertex& vertex = vertices_[vertexCount_ + i];
        vertex.x = px[i] * scale_;
        vertex.y = py[i] * scale_;
        vertex.z = 0;
        // Red sits in the lowest byte and alpha in the highest: 0xFF40C0FF is r 0xFF, g 0xC0, b
        // 0x40, a 0xFF.
        vertex.r = static_cast<std::uint8_t>(quadColor & 0xFF);
        vertex.g = static_cast<std::uint8_t>((quadColor >> 8) & 0xFF);
        vertex.b = static_cast<std::uint8_t>((quadColor >> 16) & 0xFF);
        vertex.a = static_cast<std::uint8_t>((quadColor >> 24) & 0xFF);
        vertex.u = pu[i];
        vertex.v = pv[i];
    }
    vertexCount_ += 4;
    indexCount_ += 6;
}

bool AbstractGraphicsContext::flushBatches() {
    checkOwnerThread();
    if (!vertexBuffer_)
        return false;
    vertexBuffer_->unmap();
    vertexBuffer_->bind();
    drawBatches();
    // Batches hold plain surface pointers, so a surface must live until the flush that draws it;
    // past this point none is referred to.
    batches_.clear();
    // Mapping again may yield other addresses, so both pointers are fetched anew and the counts
    // restart at zero.
    vertexBuffer_->map(&vertices_, &indices_);
    vertexCount_ = 0;
    indexCount_ = 0;
    return true;
}

void AbstractGraphicsContext::drawBatches() {
    // A surface's program and extra texture units stay active until it is released, so the
    // previous surface is released before the next one binds and the last one at the end:
    // otherwise a YUV program would also draw the plain surfaces and the next frame's start.
    AbstractSurface* bound = nullptr;
    for (const Batch& batch : batches_) {
        if (batch.surface != bound) {
            if (bound)
                bound->release();
            batch.surface->bind();
            bound = batch.surface;
        }
        drawIndexed(batch.firstIndex, batch.indexCount, batch.vertexCount, batch.firstVertex);
    }
    if (bound)
        bound->release();
}

bool AbstractGraphicsContext::measureText(const std::u32string& codepoints, std::int32_t first,
                                          std::int32_t count, GraphicsFont* font,
                                          std::int32_t* width, std::int32_t* height,
                                          std::int32_t wrap) {
    return text_layout::measureText(codepoints, first, count, font, width, height, wrap);
}

bool AbstractGraphicsContext::drawText(const std::u32string& codepoints, std::int32_t first,
                                       std::int32_t count, GraphicsFont* font, std::int32_t x,
                                       std::int32_t y, std::int32_t boxWidth,
                                       std::int32_t boxHeight, std::int32_t align) {
    return text_layout::drawText(*this, codepoints, first, count, font, x, y, boxWidth, boxHeight,
                                 align);
}
