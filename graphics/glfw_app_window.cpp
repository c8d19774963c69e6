#include "graphics/glfw_app_window.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/clock.h"
#include "app/log.h"
#include "graphics/frame_pacing.h"
#include "graphics/glfw.h"
#include "graphics/window_placement.h"
#include "platform/thread_name.h"

namespace {

float gScale = 1.0f;
std::int32_t gDpi = 96;

// printf into a buffer that starts at 100 characters and doubles until the text fits.
std::string formatText(const char* format, ...) {
    std::vector<char> buffer(100);
    for (;;) {
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (written < 0)
            return {};
        if (static_cast<std::size_t>(written) < buffer.size())
            return buffer.data();
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<MonitorArea> monitorAreas() {
    std::vector<MonitorArea> areas;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (!mode)
            continue;
        MonitorArea area;
        glfwGetMonitorPos(monitors[i], &area.x, &area.y);
        area.width = mode->width;
        area.height = mode->height;
        areas.push_back(area);
    }
    return areas;
}

}  // namespace

GLFWAppWindow::GLFWAppWindow() = default;

GLFWAppWindow::~GLFWAppWindow() {
    closeSequence();
}

void GLFWAppWindow::setScale(float value) {
    gScale = value;
}
void GLFWAppWindow::setDpi(std::int32_t value) {
    gDpi = value;
}
float GLFWAppWindow::getScale() {
    return gScale;
}
std::int32_t GLFWAppWindow::getDpi() {
    return gDpi;
}

std::shared_ptr<GUIRoot> GLFWAppWindow::createGui(AbstractGraphicsContext&) {
    return nullptr;
}

bool GLFWAppWindow::create(std::int32_t width, std::int32_t height, const char* title,
                           bool resizable, bool decorated) {
    return init(0, 0, width, height, title, resizable, decorated);
}

bool GLFWAppWindow::init(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                         const char* title, bool resizable, bool decorated) {
    glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, decorated ? GLFW_TRUE : GLFW_FALSE);
    x_ = static_cast<std::int32_t>(static_cast<float>(x) * gScale);
    y_ = static_cast<std::int32_t>(static_cast<float>(y) * gScale);
    width_ = static_cast<std::int32_t>(static_cast<float>(width) * gScale);
    height_ = static_cast<std::int32_t>(static_cast<float>(height) * gScale);

    window_ = glfwCreateWindow(width_, height_, title, nullptr, nullptr);
    if (!window_)
        return false;

    std::optional<MonitorArea> primary;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            primary = MonitorArea{0, 0, mode->width, mode->height};
        }
    }
    placeWindow(x_, y_, width_, height_, desktopBounds(monitorAreas()), primary);
    glfwSetWindowPos(window_, x_, y_);
    glfwMakeContextCurrent(window_);

    context_ = std::make_unique<GraphicsContextOpenGLGLFW>(window_);
    context_->prepareBatch();
    context_->setScale(gScale);
    context_->setDpi(gDpi);

    gui_.reset();
    gui_ = createGui(*context_);
    installCallbacks(window_);
    onCreated();
    logGpuCapabilities();

    glfwMakeContextCurrent(nullptr);
    renderThread_ = std::thread(&GLFWAppWindow::renderLoop, this);
    return true;
}

void GLFWAppWindow::logGpuCapabilities() {
    constexpr const char* kName = "GLFWAppWindow::init";
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    BRUMEWELL_LOG_AS(app::LogLevel::Info, kName) << formatText("GPU: %s", renderer ? renderer : "");
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    const int pbo = glGenBuffersARB != nullptr;
    const int mt = glActiveTextureARB != nullptr && glMultiTexCoord2fARB != nullptr;
    const int np2 = GLEW_ARB_texture_non_power_of_two ? 1 : 0;
    BRUMEWELL_LOG_AS(app::LogLevel::Info, kName)
        << formatText("GPU Caps: [t %d] [pbo %d] [mt %d] [np2 %d]", maxTexture, pbo, mt, np2);
    const int glsl = glCreateProgramObjectARB != nullptr;
    const int arb = glGenProgramsARB != nullptr;
    BRUMEWELL_LOG_AS(app::LogLevel::Info, kName)
        << formatText("GPU Caps2: [glsl %d] [arb %d]", glsl, arb);
    BRUMEWELL_LOG_AS(app::LogLevel::Info, kName)
        << formatText("GPU Caps3: [interop9 %d] [interop11 %d]", 1, 1);
}

void GLFWAppWindow::requestRedraw() {
    {
        std::lock_guard<std::mutex> lock(redrawMutex_);
        redrawRequested_ = true;
        wholeFrameRequested_ = true;
    }
    redrawCondition_.notify_one();
}

GLFWAppWindow::WakeRenderThreadAfter::~WakeRenderThreadAfter() {
    window_.wakeRenderThread();
}

void GLFWAppWindow::wakeRenderThread() {
    {
        std::lock_guard<std::mutex> lock(redrawMutex_);
        wakeRequested_ = true;
    }
    redrawCondition_.notify_one();
}

LogicalSize GLFWAppWindow::getLogicalSize() const {
    return {static_cast<std::int32_t>(static_cast<float>(width_) / gScale),
            static_cast<std::int32_t>(static_cast<float>(height_) / gScale)};
}

bool GLFWAppWindow::onCursorPos(double x, double y) {
    const WakeRenderThreadAfter wake(*this);  // the GUI may have changed
    if (!context_)
        return false;
    // Under guiLock: text drawing on the render thread changes the context's scale for a
    // moment, and the pointer must be mapped with the real one.
    std::lock_guard<std::recursive_mutex> lock(guiLock_);
    std::int32_t lw = 0;
    std::int32_t lh = 0;
    std::int32_t fw = 0;
    std::int32_t fh = 0;
    context_->getLogicalSize(lw, lh);
    context_->getFramebufferSize(fw, fh);
    if (fw <= 0 || fh <= 0)
        return false;
    if (!gui_)
        return false;
    return gui_->mouseMoved(static_cast<std::int32_t>(x / fw * lw),
                            static_cast<std::int32_t>(y / fh * lh));
}

bool GLFWAppWindow::onMouseButton(int button, int action, int) {
    const WakeRenderThreadAfter wake(*this);  // the GUI may have changed
    const std::int32_t mapped = guiMouseButton(button);
    if (mapped < 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(guiLock_);
    return gui_ && gui_->mouseButton(mapped, action == GLFW_PRESS);
}

bool GLFWAppWindow::onScroll(double dx, double dy) {
    const WakeRenderThreadAfter wake(*this);  // the GUI may have changed
    std::lock_guard<std::recursive_mutex> lock(guiLock_);
    return gui_ && gui_->scrolled(dx, dy);
}

bool GLFWAppWindow::onKey(int key, int scancode, int action, int mods) {
    const WakeRenderThreadAfter wake(*this);  // the GUI may have changed
    if (closeOnEscape_ && key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) {
        glfwSetWindowShouldClose(window_, GLFW_TRUE);
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(guiLock_);
    return gui_ && gui_->keyEvent(key, scancode, action, mods);
}

bool GLFWAppWindow::onChar(unsigned int codepoint) {
    const WakeRenderThreadAfter wake(*this);  // the GUI may have changed
    std::lock_guard<std::recursive_mutex> lock(guiLock_);
    return gui_ && gui_->charEvent(codepoint);
}

void GLFWAppWindow::onFocus(int) {
    const WakeRenderThreadAfter wake(*this);  // the GUI may have changed
    std::lock_guard<std::recursive_mutex> lock(guiLock_);
    if (gui_)
        gui_->clearHovered();
}

void GLFWAppWindow::onRefresh() {
    requestRedraw();
}

bool GLFWAppWindow::onClose() {
    // GLFW must not destroy a window from inside its own callbacks, and onClose is one: the
    // close sequence runs once the callback has returned.
    if (window_)
        glfwSetWindowShouldClose(window_, GLFW_TRUE);
    GLFWMessageLoop& loop = GLFWMessageThread::instance();
    if (loop.mainWindow == this) {
        loop.quit = true;  // the owner destroys the window after the loop
    } else {
        // A secondary window owns itself: closing it ends it.
        loop.post([this] {
            closeSequence();
            delete this;
        });
    }
    return true;
}

void GLFWAppWindow::closeSequence() {
    if (closed_)
        return;
    closed_ = true;
    // The render thread leaves its loop once the window is marked as closing.
    if (window_)
        glfwSetWindowShouldClose(window_, GLFW_TRUE);
    if (renderThread_.joinable())
        renderThread_.join();
    if (!window_)
        return;
    glfwMakeContextCurrent(window_);
    onDestroy();
    gui_.reset();
    glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwMakeContextCurrent(nullptr);
    context_.reset();
    GLFWMessageLoop& loop = GLFWMessageThread::instance();
    if (loop.mainWindow == this)
        loop.mainWindow = nullptr;
}

GUIFrame GLFWAppWindow::currentFrame() {
    GUIFrame frame;
    frame.time = glfwGetTime();
    if (windowRectStale_.exchange(false))
        context_->getWindowRect(windowRect_);
    frame.rect = windowRect_;
    return frame;
}

bool GLFWAppWindow::updateGui() {
    std::lock_guard<std::recursive_mutex> lock(guiLock_);
    onUpdate();
    const GUIFrame frame = currentFrame();
    return gui_ && gui_->update(frame);
}

void GLFWAppWindow::renderLoop() {
    platform::setThreadName(platform::currentThreadId(), "BW Render");
    glfwMakeContextCurrent(window_);
    {
        std::lock_guard<std::recursive_mutex> lock(guiLock_);
        const GUIFrame frame = currentFrame();
        if (gui_)
            gui_->update(frame);
        onRenderStart();
    }
    // Rounds in a row that drew nothing. An animation changes every few rounds and keeps the
    // millisecond polling (its steps stay on time); a window idle for ~100 ms stops it.
    int roundsWithoutFrame = 0;
    constexpr int kIdleRounds = 10;
    while (!glfwWindowShouldClose(window_)) {
        const std::uint64_t start = app::uniqueMicrosecondsNow();
        {
            std::lock_guard<std::recursive_mutex> lock(guiLock_);
            processPosted();
        }
        bool requested = false;
        {
            std::lock_guard<std::mutex> lock(redrawMutex_);
            requested = redrawRequested_;
        }
        const bool changed = updateGui();
        bool draw = requested || changed;

        // Nothing to draw yet: poll the GUI every millisecond and wake early on a redraw
        // request. After 10 ms without a change the frame on screen is still right, so none
        // is drawn: an idle window costs no rendering. The first frame is always drawn.
        // Once idle for a while, the GUI is asked again when something wakes the thread
        // (input, a change from a worker, a redraw request) or when the 10 ms are over, not
        // every millisecond.
        const std::uint64_t waitStart = app::uniqueMicrosecondsNow();
        while (!draw) {
            draw = updateGui();
            const std::uint64_t waited = app::uniqueMicrosecondsNow() - waitStart;
            if (waited > 10000) {
                draw = draw || framesDrawn_ == 0;
                break;
            }
            if (draw)
                break;
            const auto step = roundsWithoutFrame >= kIdleRounds
                                  ? std::chrono::microseconds(10000 - waited + 100)
                                  : std::chrono::microseconds(1000);
            std::unique_lock<std::mutex> lock(redrawMutex_);
            redrawCondition_.wait_for(lock, step,
                                      [&] { return redrawRequested_ || wakeRequested_; });
            wakeRequested_ = false;
            draw = redrawRequested_;
            redrawRequested_ = false;
        }
        bool whole = false;
        {
            std::lock_guard<std::mutex> lock(redrawMutex_);
            redrawRequested_ = false;
            if (draw)
                whole = std::exchange(wholeFrameRequested_, false);
        }

        if (draw) {
            if (whole)
                context_->redrawWhole();
            context_->Clear();
            {
                std::lock_guard<std::recursive_mutex> lock(guiLock_);
                // This thread draws from now on (the GUI root renders on it every frame).
                context_->setOwnerThread();
                if (gui_)
                    gui_->render(*context_);
            }
            onAfterRender();
            {
                std::lock_guard<std::recursive_mutex> lock(guiLock_);
                context_->flush();
            }
            context_->swapBuffers();
            // Start-up is measured up to this line (scripts/bench).
            if (++framesDrawn_ == 1)
                LOG_INFO << "first frame drawn";
        }

        roundsWithoutFrame = draw ? 0 : std::min(roundsWithoutFrame + 1, kIdleRounds);

        const double elapsedMs = static_cast<double>(app::uniqueMicrosecondsNow() - start) / 1000.0;
        const auto pause = frameSleep(elapsedMs, maxFps_.load());
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(guiLock_);
        onRenderStop();
    }
    glfwMakeContextCurrent(nullptr);
}
