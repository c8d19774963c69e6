// The window's display-free rules: placement, frame pacing, button mapping, the GLFW error
// filter and the posted-call queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/frame_pacing.h"
#include "graphics/glfw_logger.h"
#include "graphics/glfw_message_thread.h"
#include "graphics/window_placement.h"
#include "log_capture.h"

namespace {

// One requested position and the position placeWindow should leave in its place; name labels the
// case in a failure message.
struct PlacementCase {
    const char* name;
    std::int32_t x, y;
    std::int32_t expectedX, expectedY;
};

// The axes are judged separately, so a bad x is centred while a good y is kept. Centring
// truncates: (1920 - 1075) / 2 = 422.5 becomes 422, and (1080 - 681) / 2 = 199.5 becomes 199.
TEST(WindowPlacement, OffDesktopOrEdgePositionsAreCentred) {
    // Two monitors side by side: 1920 x 1080 at 0, 1280 x 1024 at 1920.
    const DesktopBounds desktop = desktopBounds({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    // The bounds are the rectangle around both monitors: the right edge is 1920 + 1280 = 3200, and
    // the bottom is the larger of 1080 and 1024.
    EXPECT_EQ(desktop.left, 0);
    EXPECT_EQ(desktop.right, 3200);
    EXPECT_EQ(desktop.top, 0);
    EXPECT_EQ(desktop.bottom, 1080);
    const MonitorArea primary{0, 0, 1920, 1080};
    // Window 1075 x 681: centred at (422, 199).
    const PlacementCase cases[] = {
        {"inside stays", 100, 300, 100, 300},
        {"on the second monitor stays", 2500, 300, 2500, 300},
        {"x on the left edge", 0, 300, 422, 300},
        {"x beyond the right edge", 3200, 300, 422, 300},
        {"x left of the desktop", -50, 300, 422, 300},
        {"y within 20 of the top", 100, 20, 100, 199},
        {"y 21 below the top stays", 100, 21, 100, 21},
        {"y within 20 of the bottom", 100, 1060, 100, 199},
        {"y 21 above the bottom stays", 100, 1059, 100, 1059},
        {"both requested 0", 0, 0, 422, 199},
    };
    for (const PlacementCase& c : cases) {
        std::int32_t x = c.x;
        std::int32_t y = c.y;
        // x and y go in as the request and come back as the final position, hence the copies of
        // the case's values.
        placeWindow(x, y, 1075, 681, desktop, primary);
        EXPECT_EQ(x, c.expectedX) << c.name;
        EXPECT_EQ(y, c.expectedY) << c.name;
    }
}

// With no desktop to be inside of and no primary monitor to centre on, both coordinates fall back
// to 0 whatever was requested.
TEST(WindowPlacement, WithoutMonitorsNothingIsInside) {
    std::int32_t x = 100;
    std::int32_t y = 100;
    placeWindow(x, y, 800, 600, desktopBounds({}), std::nullopt);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// The arguments are the milliseconds already spent and the frame rate cap. At 30 frames the period
// is 33.33 ms; less 1 ms that leaves 32.33, cut to 32.
TEST(FramePacing, SleepsTheRestOfThePeriodInWholeMilliseconds) {
    using std::chrono::milliseconds;
    EXPECT_EQ(frameSleep(0.5, 120), milliseconds(7));  // 8.33 - 0.5 = 7.83
    EXPECT_EQ(frameSleep(0.0, 120), milliseconds(8));
    EXPECT_EQ(frameSleep(8.3, 120), milliseconds(0));   // within 0.05 ms of the period
    EXPECT_EQ(frameSleep(12.0, 120), milliseconds(0));  // a late frame does not wait
    EXPECT_EQ(frameSleep(1.0, 30), milliseconds(32));
    EXPECT_EQ(frameSleep(1.0, 0), milliseconds(0));  // no cap
}

// Buttons 1 and 2 swap places between the two numberings, and -1 marks a button the GUI has no
// number for.
TEST(MouseButtons, GlfwButtonsMapToGuiButtons) {
    const int expected[] = {0, 2, 1, 3, 4, -1, -1, -1};
    for (int button = 0; button < 8; ++button) {
        EXPECT_EQ(guiMouseButton(button), expected[button]) << button;
    }
}

// The third message goes through the same logger and must appear, which shows that the filter
// drops the clipboard messages and not everything.
TEST(GLFWLoggerTest, ClipboardFailuresAreNotLogged) {
    GLFWLogger::instance().log(65544, "Win32: Failed to open clipboard");
    GLFWLogger::instance().log(65544, "Win32: Failed to convert clipboard to string now");
    EXPECT_FALSE(test_log::contains("clipboard"));
    GLFWLogger::instance().log(65543, "GLX: Failed to create context");
    EXPECT_TRUE(test_log::contains("E GLFW[65543] : GLX: Failed to create context"));
    EXPECT_TRUE(test_log::contains("[E]["));
}

// Gives the test a queue of its own instead of the shared GLFWMessageThread::instance().
struct Queue final : GLFWMessageThread {};

TEST(MessageThread, RunsPostedCallsInOrderAndLaterOnesNextRound) {
    Queue queue;
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    // Posts from inside a running call. The new call has to wait for the next round, or a call
    // that posts itself again would keep one round from ending.
    queue.post([&] {
        ran.push_back(2);
        queue.post([&] { ran.push_back(3); });
    });
    queue.processPosted();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    queue.processPosted();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // A round with nothing posted does nothing, and calls that have run are not run again.
    queue.processPosted();
    EXPECT_EQ(ran.size(), 3u);
}

}  // namespace
