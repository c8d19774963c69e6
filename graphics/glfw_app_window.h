#pragma once
// The application window: one GLFW window with an OpenGL context that a render thread of its
// own draws, fed with input by the main thread.
//
// Threads:
// - main thread: construction, init, every GLFW callback (input, close, refresh, focus), the
//   close sequence and destruction. Input reaches the GUI root under guiLock.
// - render thread "BW Render": owns the OpenGL context between init and the close sequence;
//   per frame it runs the posted calls, onUpdate and the GUI root's update under guiLock,
//   and when a frame is due Clear, the GUI's render (under guiLock), onAfterRender, flush
//   and swap. A frame is due when the GUI reports a change or a redraw was requested;
//   otherwise the loop checks again every 10 ms and draws nothing. At most maxFps frames a
//   second. Where the context keeps its back buffer, a frame draws and shows only what
//   changed; a requested redraw draws and shows all of it.
// - any thread: requestRedraw, wakeRenderThread, post (GLFWMessageThread), setMaxFps,
//   framesDrawn.
// Locks: guiLock (recursive) is taken before the GUI root's own lock; redrawMutex only
// guards redrawRequested, wakeRequested and wholeFrameRequested, and no other lock is taken while
// it is held.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "graphics/glfw_handler.h"
#include "graphics/glfw_message_thread.h"
#include "graphics/graphics_context_opengl_glfw.h"
#include "graphics/gui_root.h"

struct LogicalSize {
    std::int32_t width;
    std::int32_t height;
};

class GLFWAppWindow : public glfwHandlerWin32, public GLFWMessageThread {
public:
    GLFWAppWindow();
    // Runs the close sequence if it has not run. A derived window whose hooks the render
    // thread may still call must be closed before its own members go: the message loop does
    // that for the main window; otherwise call closeSequence() in the derived destructor.
    ~GLFWAppWindow() override;

    GLFWAppWindow(const GLFWAppWindow&) = delete;
    GLFWAppWindow& operator=(const GLFWAppWindow&) = delete;

    // Creates the window (geometry in logical pixels), its context and GUI root, and starts
    // the render thread. Main thread, after glfwInit. False when GLFW cannot create the
    // window; throws "error" when OpenGL cannot start.
    bool init(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              const char* title, bool resizable, bool decorated);
    // init centred on the primary monitor.
    bool create(std::int32_t width, std::int32_t height, const char* title, bool resizable,
                bool decorated);

    // The next frame is drawn and shown whole (the window system may have lost its pixels).
    void requestRedraw();
    // Lets an idle render thread ask the GUI for changes now rather than within 10 ms, without
    // forcing a frame. Any thread; call it after changing what the GUI shows from outside
    // the render thread.
    void wakeRenderThread();
    LogicalSize getLogicalSize() const;

    // Process-wide display settings, set before the first window is created.
    static void setScale(float value);
    static void setDpi(std::int32_t value);
    static float getScale();
    static std::int32_t getDpi();

    // GLFW callbacks (main thread).
    bool onCursorPos(double x, double y) override;
    bool onMouseButton(int button, int action, int mods) override;
    bool onScroll(double dx, double dy) override;
    bool onKey(int key, int scancode, int action, int mods) override;
    bool onChar(unsigned int codepoint) override;
    // The main window ends the message loop (which then runs the close sequence); any other
    // window is closed and deleted by the loop right after the current callback.
    bool onClose() override;
    void onRefresh() override;
    void onFocus(int focused) override;
    // The frame's window rectangle is read again after these (not on every poll: on X11
    // each read is a round trip to the server).
    void onWindowPos(int, int) override { windowRectStale_ = true; }
    void onWindowSize(int, int) override { windowRectStale_ = true; }
    void onIconify(int) override { windowRectStale_ = true; }
    void onCursorEnter(int) override {}

    // Hooks for derived windows.
    virtual void onUpdate() {}       // render thread, each frame before the GUI update
    virtual void onCreated() {}      // end of init, OpenGL context current
    virtual void onDestroy() {}      // close sequence, OpenGL context current
    virtual void onRenderStart() {}  // render thread, once, after the first GUI update
    virtual void onRenderStop() {}   // render thread, once, after the frame loop
    virtual void onAfterRender() {}  // render thread, after the GUI drew, before the flush

    // Builds the GUI root on the window's context (init, main thread). The toolkit's window
    // answers its PlayerGUI; without a GUI root the window draws black frames.
    virtual std::shared_ptr<GUIRoot> createGui(AbstractGraphicsContext& context);

    GLFWwindow* window() const { return window_; }
    GraphicsContextOpenGLGLFW* context() const { return context_.get(); }
    const std::shared_ptr<GUIRoot>& gui() const { return gui_; }
    std::recursive_mutex& guiLock() { return guiLock_; }

    void setCloseOnEscape(bool on) { closeOnEscape_ = on; }
    void setMaxFps(std::uint32_t value) { maxFps_ = value; }
    // Frames drawn so far (for diagnostics and tests).
    std::uint64_t framesDrawn() const { return framesDrawn_; }

    // Joins the render thread, runs onDestroy and releases the GUI root, the GLFW window and
    // the context. Main thread, outside GLFW callbacks; runs once.
    void closeSequence();

private:
    // Wakes the render thread when an input handler is done (after its GUI lock is released).
    class WakeRenderThreadAfter {
    public:
        explicit WakeRenderThreadAfter(GLFWAppWindow& window) : window_(window) {}
        ~WakeRenderThreadAfter();

    private:
        GLFWAppWindow& window_;
    };

    void renderLoop();
    bool updateGui();
    GUIFrame currentFrame();
    void logGpuCapabilities();

    std::unique_ptr<GraphicsContextOpenGLGLFW> context_;
    std::shared_ptr<GUIRoot> gui_;
    std::recursive_mutex guiLock_;
    std::thread renderThread_;
    std::mutex redrawMutex_;
    std::condition_variable redrawCondition_;
    bool redrawRequested_ = true;
    bool wakeRequested_ = false;        // guarded by redrawMutex_
    bool wholeFrameRequested_ = false;  // guarded by redrawMutex_
    GLFWwindow* window_ = nullptr;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool closeOnEscape_ = true;
    std::atomic<std::uint32_t> maxFps_{120};
    std::atomic<std::uint64_t> framesDrawn_{0};
    std::atomic<bool> windowRectStale_{true};
    WindowRect windowRect_{};  // render thread, under guiLock
    bool closed_ = false;
};

// The window whose closing ends the application.
class GLFWAppMainWindow : public GLFWAppWindow {};
