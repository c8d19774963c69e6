/*
 * Binds the drawing code to one GLFW window, answering its size and position queries, showing
 * cursors, passing clipboard text through and bringing finished frames to the screen. A frame is
 * flushed first and then presented by swapBuffers, which either swaps or copies just the
 * rectangles the flush drew again. Cursor requests go through two caches, one for standard shapes
 * and one for images, and end in a single place that skips a cursor already showing. The cached
 * cursors live until the context is destroyed.
 */
#include "graphics/graphics_context_opengl_glfw.h"

#include <cstddef>

#include "graphics/text_service_freetype.h"
#include "platform/back_buffer_parts.h"
#include "platform/current_display_lock.h"

GraphicsContextOpenGLGLFW::GraphicsContextOpenGLGLFW(GLFWwindow* window) : window_(window) {
    textService_ = std::make_unique<TextServiceFreeType>();
    for (int shape : {GLFW_ARROW_CURSOR, GLFW_IBEAM_CURSOR, GLFW_HAND_CURSOR, GLFW_HRESIZE_CURSOR,
                      GLFW_VRESIZE_CURSOR, GLFW_CROSSHAIR_CURSOR}) {
        standardCursor(shape);
    }
}

GraphicsContextOpenGLGLFW::~GraphicsContextOpenGLGLFW() {
    for (auto& [shape, cursor] : standardCursors_)
        glfwDestroyCursor(cursor);
    for (auto& [image, cursor] : customCursors_)
        glfwDestroyCursor(cursor);
}

// Needs the window's OpenGL context current, since GLEW loads its entry points from it. A second
// call after success also returns false, so false does not always mean that OpenGL failed.
bool GraphicsContextOpenGLGLFW::initialize() {
    if (initialized_)
        return false;
    if (glewInit() != GLEW_OK)
        return false;
    readDriverState();
    // Never swapped, the back buffer keeps the last frame: frames are drawn in parts.
    keepBackBuffer(platform::canShowBackBufferParts());
    initialized_ = true;
    return true;
}

bool GraphicsContextOpenGLGLFW::flush() {
    flushBatches();
    return true;
}

// Each is a round trip on X11, twice a frame: the connection is held meanwhile.
void GraphicsContextOpenGLGLFW::getWindowSize(std::int32_t& width, std::int32_t& height) {
    const platform::CurrentDisplayLock held;
    glfwGetWindowSize(window_, &width, &height);
}

void GraphicsContextOpenGLGLFW::getFramebufferSize(std::int32_t& width, std::int32_t& height) {
    const platform::CurrentDisplayLock held;
    glfwGetWindowSize(window_, &width, &height);
}

// Position and size are kept separately, so a bad reading of one leaves the other fresh. The
// stored size starts at 1 x 1 and takes only positive values, so callers never get an empty
// rectangle.
void GraphicsContextOpenGLGLFW::getWindowRect(WindowRect& out) {
    int x = 0;
    int y = 0;
    glfwGetWindowPos(window_, &x, &y);
    // A minimised window reports -32000: keep the last good position.
    if (x >= -31999 && y >= -31999) {
        rectX_ = x;
        rectY_ = y;
    }
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window_, &width, &height);
    if (width > 0 && height > 0) {
        rectWidth_ = width;
        rectHeight_ = height;
    }
    out = {rectX_, rectY_, rectWidth_, rectHeight_};
}

GLFWcursor* GraphicsContextOpenGLGLFW::standardCursor(int shape) {
    const auto found = standardCursors_.find(shape);
    if (found != standardCursors_.end())
        return found->second;
    GLFWcursor* cursor = glfwCreateStandardCursor(shape);
    // A failed creation is not cached, so the next request for the shape tries again.
    if (cursor)
        standardCursors_[shape] = cursor;
    return cursor;
}

// A null cursor gives the window GLFW's default arrow, which is also what the initial null
// currentCursor_ stands for.
void GraphicsContextOpenGLGLFW::showCursor(GLFWcursor* cursor) {
    if (cursor == currentCursor_)
        return;
    glfwSetCursor(window_, cursor);
    currentCursor_ = cursor;
}

void GraphicsContextOpenGLGLFW::setCursor(std::int32_t shape) {
    int glfwShape = GLFW_ARROW_CURSOR;
    switch (shape) {
        case 1:
            glfwShape = GLFW_IBEAM_CURSOR;
            break;
        case 2:
            glfwShape = GLFW_HAND_CURSOR;
            break;
        case 3:
            glfwShape = GLFW_HRESIZE_CURSOR;
            break;
        case 4:
            glfwShape = GLFW_VRESIZE_CURSOR;
            break;
        case 5:
            glfwShape = GLFW_CROSSHAIR_CURSOR;
            break;
        default:
            break;
    }
    showCursor(standardCursor(glfwShape));
}

void GraphicsContextOpenGLGLFW::setCustomCursor(std::shared_ptr<const CursorImage> image) {
    if (!image)
        return;
    auto found = customCursors_.find(image);
    if (found == customCursors_.end()) {
        // Four bytes per pixel: a 32 x 32 image needs 4096. GLFW would read past the end of a
        // shorter buffer. The cast makes the product size_t, not a 32-bit int.
        if (image->pixels.size() < static_cast<std::size_t>(image->width) * image->height * 4) {
            return;
        }
        GLFWimage glfwImage;
        glfwImage.width = image->width;
        glfwImage.height = image->height;
        // GLFW's struct wants a non-const pointer, but it only copies the pixels.
        glfwImage.pixels = const_cast<unsigned char*>(image->pixels.data());
        GLFWcursor* cursor = glfwCreateCursor(&glfwImage, image->hotX, image->hotY);
        if (!cursor)
            return;
        // The map's shared_ptr keeps the image alive, so its address cannot be reused by another
        // image that would then find this cursor.
        found = customCursors_.emplace(image, cursor).first;
    }
    showCursor(found->second);
}

// GLFW owns the returned string, which lasts until the next clipboard call; it is null when there
// is no text to read.
const char* GraphicsContextOpenGLGLFW::getClipboardText() {
    return glfwGetClipboardString(window_);
}

void GraphicsContextOpenGLGLFW::setClipboardText(const char* text) {
    glfwSetClipboardString(window_, text);
}

bool GraphicsContextOpenGLGLFW::swapBuffers() {
    if (finishBeforeSwap_)
        glFinish();
    if (!backBufferKept()) {
        const platform::CurrentDisplayLock held;  // a software driver's swap is a round trip
        glfwSwapBuffers(window_);
        return true;
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Held across the parts: each copy is a put and a sync, a round trip.
    const platform::CurrentDisplayLock held;
    getFramebufferSize(width, height);
    // Flips y to count from the bottom edge, as OpenGL does: in a height of 600, a rectangle at y
    // 10 and 20 high starts at 570. With no changed rectangles nothing is copied.
    for (const Rect& rect : lastRedrawn())
        platform::showBackBufferPart(rect.x, height - rect.y - rect.h, rect.w, rect.h);
    return true;
}
