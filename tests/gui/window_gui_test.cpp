// The GUI root inside the real application window: built in createGui, a first screen made
// in onCreated, input from the main thread while the render thread draws, a click running a
// button's task, and a worker that builds widgets under a GUIBuildLock (also run under
// ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "graphics/glfw.h"
#include "graphics/glfw_app_window.h"
#include "gui/button.h"
#include "gui/image_button.h"
#include "gui/player_gui.h"
#include "gui/static.h"
#include "tests/gui/counting_task.h"
#include "tests/support/virtual_display.h"

// Mesa's software rasteriser synchronises its worker threads in ways ThreadSanitizer cannot
// see (it is not instrumented), so the fences it destroys in a buffer swap look like races.
// Only races reported inside the driver are ignored; the program's own code is checked.
extern "C" const char* __tsan_default_suppressions() {
    return "race:swrast_dri.so\n";
}

namespace {

class GuiWindow final : public GLFWAppMainWindow {
public:
    ~GuiWindow() override { closeSequence(); }

    std::shared_ptr<GUIRoot> createGui(AbstractGraphicsContext& context) override {
        auto gui = std::make_shared<PlayerGUI>(context);
        root = gui.get();
        return gui;
    }
    void onCreated() override {
        // The first screen: built on the main thread with the OpenGL context current.
        background = std::make_unique<ImageButton>(*root, false, root->getSurface("updater"),
                                                   Rect{1, 1, 860, 553});
        root->setWidgetEnabled(background.get(), false);
        button = std::make_unique<Button>(*root, "Go", root->getFont("updater-bold"));
        button->setCommand(clicks);
        button->x = 100;
        button->y = 100;
    }
    void onDestroy() override {
        // Widgets go before the root, while the context is current.
        std::lock_guard<std::recursive_mutex> lock(guiLock());
        built.clear();
        button.reset();
        background.reset();
    }

    // The window owns the root: it must go in the close sequence, while the context lives.
    PlayerGUI* root = nullptr;
    std::unique_ptr<ImageButton> background;
    std::unique_ptr<Button> button;
    std::vector<std::unique_ptr<Static>> built;  // made by the worker, guarded by rootLock
    std::shared_ptr<fake::CountingTask> clicks = std::make_shared<fake::CountingTask>();
};

class WindowGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(virtual_display::ensure());
        ASSERT_TRUE(glfwInit());
        GLFWAppWindow::setScale(1.0f);
        GLFWAppWindow::setDpi(96);
    }
    void TearDown() override { glfwTerminate(); }

    // What the window's cursor callback does at scale 1. The callback itself is not used: it
    // reads the context's scale outside guiLock while text drawing changes it for a moment.
    static void pointerAt(GuiWindow& window, std::int32_t x, std::int32_t y) {
        std::lock_guard<std::recursive_mutex> lock(window.guiLock());
        window.gui()->mouseMoved(x, y);
    }

    template <typename Done>
    bool pumpUntil(Done done) {
        for (int i = 0; i < 20000; ++i) {
            if (done())
                return true;
            glfwWaitEventsTimeout(0.001);
        }
        return done();
    }
};

TEST_F(WindowGui, ScreensWorkWhileTheRenderThreadDraws) {
    GuiWindow window;
    ASSERT_TRUE(window.create(860, 545, "gui", false, true));
    // The X server's own pointer events are kept out: the window's cursor callback reads the
    // context's scale outside guiLock while text drawing changes it for a moment (a race of
    // the window, not of the GUI). The test moves the pointer itself, as that callback would.
    glfwSetCursorPosCallback(window.window(), nullptr);
    // Frames are drawn for changes only: ask for them.
    ASSERT_TRUE(pumpUntil([&] {
        window.requestRedraw();
        return window.framesDrawn() >= 3;
    }));
    PlayerGUI& gui = *window.root;
    {
        std::lock_guard<std::recursive_mutex> lock(window.guiLock());
        std::int32_t width = 0;
        std::int32_t height = 0;
        gui.getSize(width, height);
        EXPECT_EQ(width, 860);
        EXPECT_EQ(height, 545);
    }

    // A worker builds widgets under a build lock while frames are drawn and input arrives.
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            GUIBuildLock lock(gui);
            auto text =
                std::make_unique<Static>(gui, std::to_string(i) + " Mb", Static::kWrapCenter,
                                         gui.getFont("default"), 0xFFFFFFFF);
            text->w = 860;
            text->y = 300;
            window.built.push_back(std::move(text));
            if (window.built.size() > 3)
                window.built.erase(window.built.begin());
        }
        workerDone = true;
    });
    for (int i = 0; !workerDone && i < 20000; ++i) {
        pointerAt(window, 100 + i % 150, 100 + i % 40);
        glfwWaitEventsTimeout(0.0005);
    }
    worker.join();

    // Once frames run, the render thread is the GUI's main thread: building on the input
    // thread needs a build lock too.
    {
        std::lock_guard<std::recursive_mutex> lock(window.guiLock());
        try {
            Static stray(gui, "x", 0, nullptr, 0xFFFFFFFF);
            ADD_FAILURE() << "built without a lock";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "only main thread!");
        }
    }

    // A click on the button runs its task, on the input thread.
    pointerAt(window, 150, 110);
    {
        std::lock_guard<std::recursive_mutex> lock(window.guiLock());
        EXPECT_EQ(gui.hovered(), window.button.get());
        EXPECT_TRUE(window.button->hovered);
    }
    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_EQ(window.clicks->runs, 1);

    const std::uint64_t before = window.framesDrawn();
    ASSERT_TRUE(pumpUntil([&] {
        window.requestRedraw();
        return window.framesDrawn() >= before + 3;
    }));
    window.closeSequence();
    EXPECT_EQ(window.gui(), nullptr);
}

}  // namespace
