#pragma once
// The graphics context bound to one GLFW window: window size and position, cursors,
// clipboard and buffer swap.
//
// Threads: constructed and destroyed on the main thread (cursors are GLFW objects of the
// main thread); setCursor, setCustomCursor and the clipboard are main-thread calls (input
// handlers). Drawing, getWindowRect and the size queries run on the render thread.

#include <cstdint>
#include <map>

#include "graphics/glfw.h"
#include "graphics/graphics_context_opengl.h"

class GraphicsContextOpenGLGLFW : public GraphicsContextOpenGL {
public:
    explicit GraphicsContextOpenGLGLFW(GLFWwindow* window);
    ~GraphicsContextOpenGLGLFW() override;

    bool flush() override;
    void getWindowSize(std::int32_t& width, std::int32_t& height) override;
    void getFramebufferSize(std::int32_t& width, std::int32_t& height) override;
    void getWindowRect(WindowRect& out) override;
    // 1 I-beam, 2 hand, 3 horizontal resize, 4 vertical resize, 5 crosshair, else arrow.
    void setCursor(std::int32_t shape) override;
    // The image is kept as long as this context: its cursor is cached by its address.
    void setCustomCursor(std::shared_ptr<const CursorImage> image) override;
    const char* getClipboardText() override;
    void setClipboardText(const char* text) override;
    bool swapBuffers() override;
    bool initialize() override;
    bool isAvailable() override { return true; }

    void setFinishBeforeSwap(bool on) { finishBeforeSwap_ = on; }

private:
    GLFWcursor* standardCursor(int shape);
    void showCursor(GLFWcursor* cursor);

    GLFWwindow* window_;
    bool finishBeforeSwap_ = false;
    std::int32_t rectX_ = 0;
    std::int32_t rectY_ = 0;
    std::int32_t rectWidth_ = 1;
    std::int32_t rectHeight_ = 1;
    std::map<int, GLFWcursor*> standardCursors_;
    std::map<std::shared_ptr<const CursorImage>, GLFWcursor*> customCursors_;
    GLFWcursor* currentCursor_ = nullptr;
};
