// The application window on a virtual display: geometry, hooks, input reaching the GUI
// root, the message loop and the close sequence, and input on the main thread while the
// render thread draws (also run under ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/abstract_surface.h"
#include "graphics/glfw.h"
#include "graphics/glfw_app_window.h"
#include "log_capture.h"
#include "tests/support/virtual_display.h"

namespace {

// Records what the window asks of it. Its fields are plain: the window's guiLock is what
// keeps the main and the render thread apart (ThreadSanitizer checks that).
class RecordingGui final : public GUIRoot {
public:
    // The return value tells the window whether the GUI changed. With changeEveryFrame false the
    // window draws just for other reasons, such as a requested redraw.
    bool update(const GUIFrame& frame) override {
        ++updates;
        lastFrame = frame;
        return changeEveryFrame;
    }
    // Reads mouseX, which input on the main thread writes, so drawing and input touch the same
    // plain field and depend on guiLock. The quad's left edge follows the pointer: a mouseX of 250
    // puts it at 50.
    void render(AbstractGraphicsContext& context) override {
        ++renders;
        if (surface) {
            surface->draw(static_cast<float>(mouseX % 100), 10, 20, 20, Rect{0, 0, 1, 1}, 0);
        }
        (void)context;
    }
    bool mouseMoved(std::int32_t x, std::int32_t y) override {
        ++moves;
        mouseX = x;
        mouseY = y;
        return true;
    }
    // Presses and releases share one list: a press is stored as the button number, a release as -1
    // - button. Releasing button 0 gives -1, so it stays distinct from pressing it.
    bool mouseButton(std::int32_t button, bool pressed) override {
        buttons.push_back(pressed ? button : -1 - button);
        return true;
    }
    bool scrolled(double, double dy) override {
        scroll += dy;
        return true;
    }
    bool keyEvent(std::int32_t key, std::int32_t, std::int32_t, std::int32_t) override {
        keys.push_back(key);
        return true;
    }
    bool charEvent(std::uint32_t codepoint) override {
        chars.push_back(codepoint);
        return true;
    }
    void clearHovered() override { ++hoverClears; }

    bool changeEveryFrame = false;
    // Not owned: it points at the surface held by TestWindow, which sets it in onCreated. While it
    // is null, render only counts.
    AbstractSurface* surface = nullptr;
    int updates = 0;
    int renders = 0;
    int moves = 0;
    std::int32_t mouseX = -1;
    std::int32_t mouseY = -1;
    std::vector<std::int32_t> buttons;
    double scroll = 0;
    std::vector<std::int32_t> keys;
    std::vector<std::uint32_t> chars;
    int hoverClears = 0;
    GUIFrame lastFrame;
};

// A window that counts its hooks and draws a white quad through its GUI root.
class TestWindow : public GLFWAppMainWindow {
public:
    // Closing has to start here, while the TestWindow part still exists: once this destructor has
    // finished, virtual calls no longer reach the hooks below and their counters are gone. After
    // an explicit closeSequence this call has no effect.
    ~TestWindow() override { closeSequence(); }

    // The test keeps its own reference, so the recorded values can still be read after the window
    // has let go of its GUI.
    std::shared_ptr<GUIRoot> createGui(AbstractGraphicsContext&) override {
        recorder = std::make_shared<RecordingGui>();
        return recorder;
    }
    // Relies on createGui having run, since it stores the surface in recorder, and on the window's
    // context being current, which the surface needs for its OpenGL work.
    void onCreated() override {
        ++created;
        contextCurrentAtCreate = glfwGetCurrentContext() == window();
        surface = context()->createSurface();
        surface->CreateSurface({kSurfaceFormatRGBA, 1, 1});
        PlaneImage image;
        image.initPlanes(kSurfaceFormatRGBA, 1, 1, PlaneImage::kAllocateZeroed);
        for (int i = 0; i < 4; ++i)
            image.planes[0].data[i] = 0xFF;
        // The single pixel now has its four channels at 0xFF, opaque white, in place of the zeroes
        // it was allocated with.
        surface->upload(image, 0, 0);
        recorder->surface = surface.get();
    }
    // The surface is released here, while the context is still current, because closeSequence
    // takes the context away afterwards.
    void onDestroy() override {
        ++destroyed;
        contextCurrentAtDestroy = glfwGetCurrentContext() == window();
        surface.reset();
    }
    void onRenderStart() override {
        ++renderStarts;
        renderThread = std::this_thread::get_id();
    }
    void onRenderStop() override { ++renderStops; }
    void onUpdate() override { ++updates; }
    void onAfterRender() override { ++afterRenders; }

    std::shared_ptr<RecordingGui> recorder;
    std::unique_ptr<AbstractSurface> surface;
    int created = 0;
    int destroyed = 0;
    bool contextCurrentAtCreate = false;
    bool contextCurrentAtDestroy = false;
    // Render-thread hooks: read only after the render thread was joined, or under guiLock.
    int renderStarts = 0;
    int renderStops = 0;
    int updates = 0;
    // Atomic, so it can be read while the render thread runs without holding guiLock.
    std::atomic<int> afterRenders{0};
    std::thread::id renderThread;
};

// Scale and DPI are static settings shared by the windows, so each test starts from scale 1 and 96
// DPI, and a test that wants another scale sets it before creating its window.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The display must exist before glfwInit, which connects to it.
        ASSERT_TRUE(virtual_display::ensure());
        ASSERT_TRUE(glfwInit());
        GLFWAppWindow::setScale(1.0f);
        GLFWAppWindow::setDpi(96);
    }
    // A test's windows are locals of its body and are gone by now, as they must be before
    // glfwTerminate. Resetting the scale keeps a test that used 1.25 from affecting later ones.
    void TearDown() override {
        GLFWAppWindow::setScale(1.0f);
        glfwTerminate();
    }

    // Runs GLFW events on the main thread until `done` or about 20 s have passed.
    template <typename Done>
    bool pumpUntil(Done done) {
        // The condition is tested before the first wait, so one that already holds returns at
        // once. Arriving events cut a 1 ms wait short, which makes the total time approximate.
        for (int i = 0; i < 20000; ++i) {
            if (done())
                return true;
            glfwWaitEventsTimeout(0.001);
        }
        // Looks once more, because the last wait may have delivered the awaited event.
        return done();
    }

    template <typename Read>
    auto underGuiLock(TestWindow& window, Read read) {
        // The auto return type yields a copy made while the lock is held, so callers can compare a
        // returned vector after the lock is released.
        std::lock_guard<std::recursive_mutex> lock(window.guiLock());
        return read();
    }
};

TEST_F(WindowTest, CreateScalesAndCentresAndProbesTheGpu) {
    GLFWAppWindow::setScale(1.25f);
    TestWindow window;
    ASSERT_TRUE(window.create(860, 545, "Brumewell Updater", false, true));
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window.window(), &width, &height);
    EXPECT_EQ(width, 1075);
    EXPECT_EQ(height, 681);
    // Centred on the 1280 x 1024 virtual screen.
    int x = -1;
    int y = -1;
    // The X server reports a move some time after it was requested, so the position is polled. The
    // result is ignored because the checks below print the actual coordinates.
    pumpUntil([&] {
        glfwGetWindowPos(window.window(), &x, &y);
        return x == 102 && y == 171;
    });
    EXPECT_EQ(x, 102);
    EXPECT_EQ(y, 171);
    EXPECT_EQ(window.getLogicalSize().width, 860);
    EXPECT_EQ(window.getLogicalSize().height, 544);  // 681 / 1.25, truncated
    EXPECT_FLOAT_EQ(window.context()->getScale(), 1.25f);

    EXPECT_EQ(window.created, 1);
    EXPECT_TRUE(window.contextCurrentAtCreate);
    // The render thread owns the context now.
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    const std::string log = test_log::text();
    EXPECT_NE(log.find("GLFWAppWindow::init"), std::string::npos);
    EXPECT_NE(log.find("]: GPU: "), std::string::npos);
    EXPECT_NE(log.find("]: GPU Caps: [t "), std::string::npos);
    EXPECT_NE(log.find("] [pbo 1] [mt 1] [np2 1]"), std::string::npos);
    EXPECT_NE(log.find("]: GPU Caps2: [glsl 1] [arb 1]"), std::string::npos);
    EXPECT_NE(log.find("]: GPU Caps3: [interop9 1] [interop11 1]"), std::string::npos);
}

TEST_F(WindowTest, InputReachesTheGuiUnderItsRules) {
    GLFWAppWindow::setScale(1.25f);
    TestWindow window;
    ASSERT_TRUE(window.create(400, 200, "input", false, true));
    EXPECT_EQ(glfwGetWindowUserPointer(window.window()), static_cast<glfwHandlerBase*>(&window));
    RecordingGui& gui = *window.recorder;

    // Device pixels to logical ones: 500 x 250 device is 400 x 200 logical.
    EXPECT_TRUE(window.onCursorPos(250, 125));
    EXPECT_EQ(underGuiLock(window, [&] { return gui.mouseX; }), 200);
    EXPECT_EQ(underGuiLock(window, [&] { return gui.mouseY; }), 100);

    for (int button = 0; button < 8; ++button) {
        EXPECT_EQ(window.onMouseButton(button, GLFW_PRESS, 0), button < 5) << button;
    }
    window.onMouseButton(1, GLFW_RELEASE, 0);
    EXPECT_EQ(underGuiLock(window, [&] { return gui.buttons; }),
              (std::vector<std::int32_t>{0, 2, 1, 3, 4, -3}));

    window.onScroll(0, 2.5);
    window.onChar(0x263A);
    window.onFocus(0);
    window.onFocus(1);
    EXPECT_EQ(underGuiLock(window, [&] { return gui.scroll; }), 2.5);
    EXPECT_EQ(underGuiLock(window, [&] { return gui.chars; }),
              (std::vector<std::uint32_t>{0x263A}));
    EXPECT_EQ(underGuiLock(window, [&] { return gui.hoverClears; }), 2);

    // Escape closes instead of reaching the GUI, unless switched off.
    window.setCloseOnEscape(false);
    window.onKey(GLFW_KEY_ESCAPE, 9, GLFW_PRESS, 0);
    EXPECT_FALSE(glfwWindowShouldClose(window.window()));
    window.setCloseOnEscape(true);
    window.onKey(GLFW_KEY_A, 38, GLFW_PRESS, 0);
    EXPECT_TRUE(window.onKey(GLFW_KEY_ESCAPE, 9, GLFW_PRESS, 0));
    EXPECT_TRUE(glfwWindowShouldClose(window.window()));
    EXPECT_EQ(underGuiLock(window, [&] { return gui.keys; }),
              (std::vector<std::int32_t>{GLFW_KEY_ESCAPE, GLFW_KEY_A}));
}

// Sends the pointer through the X server instead of calling the handlers, which also covers the
// registration of the GLFW callbacks. At scale 1 the GUI sees the offset inside the window
// unchanged.
TEST_F(WindowTest, RealPointerMotionArrivesThroughGlfw) {
    TestWindow window;
    ASSERT_TRUE(window.init(300, 300, 200, 150, "pointer", false, false));
    int x = 0;
    int y = 0;
    // xdotool takes screen coordinates, so the target can be computed just when the window has
    // reached its place: 300 + 40 and 300 + 30.
    pumpUntil([&] {
        glfwGetWindowPos(window.window(), &x, &y);
        return x == 300 && y == 300;
    });
    const std::string command = "xdotool mousemove " + std::to_string(x + 40) + " " +
                                std::to_string(y + 30) + " >/dev/null 2>&1";
    // A non-zero exit status, for instance when xdotool is not installed, ends the test here
    // instead of letting it wait for motion that cannot come.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const bool moved =
        pumpUntil([&] { return underGuiLock(window, [&] { return window.recorder->moves > 0; }); });
    ASSERT_TRUE(moved);
    EXPECT_EQ(underGuiLock(window, [&] { return window.recorder->mouseX; }), 40);
    EXPECT_EQ(underGuiLock(window, [&] { return window.recorder->mouseY; }), 30);
}

TEST_F(WindowTest, RenderThreadRunsHooksAndPostedCalls) {
    TestWindow window;
    ASSERT_TRUE(window.create(200, 100, "render", true, true));
    {
        std::lock_guard<std::recursive_mutex> lock(window.guiLock());
        window.recorder->changeEveryFrame = true;  // frames are drawn only for changes
    }
    std::atomic<bool> ran{false};
    std::thread::id postedOn;
    window.post([&] {
        // The id is stored before ran is set, so a thread that sees ran as true also sees the id.
        postedOn = std::this_thread::get_id();
        ran = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return ran.load() && window.framesDrawn() >= 5; }));
    // Joins the render thread, after which the plain counters and the recorder can be read without
    // guiLock.
    window.closeSequence();

    EXPECT_EQ(window.renderStarts, 1);
    EXPECT_EQ(window.renderStops, 1);
    EXPECT_EQ(postedOn, window.renderThread);
    EXPECT_NE(window.renderThread, std::this_thread::get_id());
    EXPECT_GE(window.updates, 5);
    EXPECT_GE(window.afterRenders.load(), 5);
    EXPECT_GE(window.recorder->renders, 5);
    // The frame handed to the GUI carries GLFW's time and the window rectangle.
    EXPECT_GT(window.recorder->lastFrame.time, 0);
    EXPECT_EQ(window.recorder->lastFrame.rect.width, 200);
    EXPECT_EQ(window.recorder->lastFrame.rect.height, 100);
    // The close sequence: onDestroy with the context current, then no window nor context.
    EXPECT_EQ(window.destroyed, 1);
    EXPECT_TRUE(window.contextCurrentAtDestroy);
    EXPECT_EQ(window.window(), nullptr);
    EXPECT_EQ(window.context(), nullptr);
    EXPECT_EQ(window.gui(), nullptr);
    // A repeated call must not run onDestroy again; the destructor depends on this too.
    window.closeSequence();  // runs once
    EXPECT_EQ(window.destroyed, 1);
}

// An idle window draws its first frame and then nothing until its GUI changes or a redraw
// is requested; the GUI is still asked every round.
TEST_F(WindowTest, IdleWindowDrawsOnlyWhenSomethingChanged) {
    TestWindow window;
    ASSERT_TRUE(window.create(200, 100, "idle", true, true));
    ASSERT_TRUE(pumpUntil([&] { return window.framesDrawn() >= 1; }));
    const auto updatesNow = [&] {
        return underGuiLock(window, [&] { return window.recorder->updates; });
    };
    const auto pumpRounds = [&](int count) {  // several 10 ms rounds of the render loop
        // Uses the GUI's update count as a clock, since updates go on while nothing is drawn. A
        // count of 30 waits for at least 31 further updates, about 0.3 s.
        const int updates = updatesNow();
        pumpUntil([&] { return updatesNow() > updates + count; });
    };
    // Settled: the first frame, and those the X server's first exposes asked for.
    std::uint64_t idle = 0;
    // At least one frame has been drawn, so the loop is entered with idle at 0. It ends once 30
    // rounds have passed without a new frame, or after 20 tries.
    for (int i = 0; i < 20 && idle != window.framesDrawn(); ++i) {
        idle = window.framesDrawn();
        pumpRounds(30);
    }
    pumpRounds(50);
    EXPECT_EQ(window.framesDrawn(), idle);

    // The GUI still reports no change here, so the new frame can be put down to this request.
    window.requestRedraw();
    ASSERT_TRUE(pumpUntil([&] { return window.framesDrawn() > idle; }));
    const std::uint64_t redrawn = window.framesDrawn();
    {
        std::lock_guard<std::recursive_mutex> lock(window.guiLock());
        window.recorder->changeEveryFrame = true;
    }
    // Further frames now come from update returning true alone, with no more redraw requests.
    ASSERT_TRUE(pumpUntil([&] { return window.framesDrawn() >= redrawn + 3; }));
    window.closeSequence();
}

TEST_F(WindowTest, MessageLoopEndsWhenTheMainWindowCloses) {
    auto window = std::make_unique<TestWindow>();
    ASSERT_TRUE(window->create(200, 100, "main", true, true));

    // A second window: closing it deletes it and the loop goes on.
    struct Secondary final : TestWindow {
        explicit Secondary(bool* gone) : gone_(gone) {}
        // The flag outlives the window, so it can tell the test about the deletion without
        // touching the deleted object.
        ~Secondary() override { *gone_ = true; }
        bool* gone_;
    };
    bool secondaryGone = false;
    auto* secondary = new Secondary(&secondaryGone);  // owns itself once shown
    ASSERT_TRUE(secondary->create(100, 100, "second", true, true));

    GLFWMessageLoop& loop = GLFWMessageThread::instance();
    int rounds = 0;
    bool mainSeenAfterSecondary = false;
    // Posts itself again, and a call posted during a round runs in the next, so this counts rounds
    // of the loop. It refers to locals by reference, which is fine because run returns before they
    // go out of scope.
    std::function<void()> tick = [&] {
        ++rounds;
        if (rounds == 3)
            secondary->onClose();
        // The main window is closed in a round after the second one has been deleted, which proves
        // the loop survived that close. Returning without posting ends the chain.
        if (rounds > 3 && secondaryGone && !mainSeenAfterSecondary) {
            mainSeenAfterSecondary = true;
            window->onClose();
            return;
        }
        loop.post(tick);
    };
    loop.post(tick);
    // Blocks the test's thread until the main window has closed, so the ticks above are what
    // drives the test.
    loop.run(window.get());

    EXPECT_TRUE(secondaryGone);
    EXPECT_TRUE(mainSeenAfterSecondary);
    EXPECT_TRUE(loop.quit);
    // The loop closed the main window; deleting it afterwards is all that is left.
    EXPECT_EQ(window->destroyed, 1);
    EXPECT_EQ(window->renderStops, 1);
    EXPECT_EQ(window->window(), nullptr);
    // The destructor calls closeSequence a second time, on a window that is already closed.
    window.reset();
}

// The handlers are called directly, so thousands of inputs meet the render thread's updates and
// draws in a short time. The point is the locking between the two threads; the values themselves
// are not checked.
TEST_F(WindowTest, InputWhileTheRenderThreadDraws) {
    TestWindow window;
    ASSERT_TRUE(window.create(300, 200, "busy", true, true));
    {
        std::lock_guard<std::recursive_mutex> lock(window.guiLock());
        window.recorder->changeEveryFrame = true;
    }
    // A cap of 1000 shortens the frame period to 1 ms, so drawing overlaps with input more often.
    window.setMaxFps(1000);
    const std::uint64_t before = window.framesDrawn();
    // Goes on past 3000 rounds until 20 more frames are drawn, so a slow driver still gets its
    // overlap; the break below bounds the loop if frames stop coming.
    for (int i = 0; i < 3000 || window.framesDrawn() < before + 20; ++i) {
        window.onCursorPos(i % 300, i % 200);
        // Button 5 is included to exercise the refused case as well. Since i and i % 6 are both
        // odd or both even, odd buttons are pressed and even ones released: i = 7 presses button
        // 1.
        window.onMouseButton(i % 6, i % 2 ? GLFW_PRESS : GLFW_RELEASE, 0);
        window.onScroll(0, 1);
        window.onKey(GLFW_KEY_A + i % 26, 0, GLFW_PRESS, 0);
        window.onChar(static_cast<unsigned int>('a' + i % 26));
        window.onFocus(i % 2);
        window.requestRedraw();
        // Lets GLFW deal with the window's real events now and then, as this loop does not
        // otherwise pump them.
        if (i % 50 == 0)
            glfwPollEvents();
        if (i > 200000)
            break;
    }
    window.closeSequence();
    // The frame count stays readable after the window has closed.
    EXPECT_GE(window.framesDrawn(), before + 20);
    EXPECT_GT(window.recorder->renders, 0);
}

}  // namespace
