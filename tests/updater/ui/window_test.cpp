// The real updater window under a virtual X server, driven with xdotool like a user would,
// with a fake firewall and process start so the consent screen can be played.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "graphics/glfw.h"
#include "gui/player_gui.h"
#include "tests/support/virtual_display.h"
#include "tests/updater/fake_system.h"
#include "tests/updater/release_fixture.h"
#include "updater/ui/update_window_state.h"
#include "updater/ui/updater_window.h"
#include "updater/ui/window_state_base.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using updater::UpdaterWindow;

// Saves a picture of the window to $BRUMEWELL_SCREENSHOT_DIR/<name>.png when that is set.
void screenshot(const std::string& name) {
    const char* folder = std::getenv("BRUMEWELL_SCREENSHOT_DIR");
    if (!folder)
        return;
    const std::string command =
        "import -silent -window \"$(xdotool search --name 'Brumewell Updater' | head -1)\" '" +
        (fs::path(folder) / (name + ".png")).string() + "'";
    std::system(command.c_str());
}

// Clicks at a point of the window, in its logical pixels.
void click(int x, int y) {
    const std::string command =
        "xdotool mousemove --window \"$(xdotool search --name 'Brumewell Updater' | head -1)\" " +
        std::to_string(x) + " " + std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

template <typename Screen>
bool waitForScreen(UpdaterWindow& window, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (std::dynamic_pointer_cast<Screen>(window.currentState()))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class UpdaterWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(virtual_display::ensure());
        ASSERT_TRUE(fixture.started());
        ASSERT_TRUE(
            fixture.publish({{"lib/Brumewell", {"#!/bin/sh\n", "0755"}}, {"data/a.bin", {"aaa"}}}));
        fs::create_directories(fixture.scratch() / "app");
        ASSERT_TRUE(glfwInit());
    }

    updater::UpdaterSettings settings() {
        updater::UpdaterSettings settings;
        settings.serviceBaseUrl = fixture.mirror(0).url();
        settings.fallbackServerUrl = fixture.mirror(0).url();
        return settings;
    }

    // Runs the window's message loop on this thread while `drive` plays the user.
    void run(FakeSystem& system, const std::function<void(UpdaterWindow&)>& drive) {
        UpdaterWindow window(settings(), system.services);
        ASSERT_TRUE(window.init(0, 0, 860, 545, "Brumewell Updater", false, true));
        window.setStartupArguments("", "");
        std::thread user([&] {
            drive(window);
            if (!::testing::Test::HasFatalFailure())
                return;
            window.close();  // a failed step must not leave the loop running
        });
        GLFWMessageThread::instance().run(&window);
        user.join();
    }

    ReleaseFixture fixture{1};
};

TEST_F(UpdaterWindowTest, ConsentYesAddsTheRuleThenUpdates) {
    FakeSystem system(fixture.scratch() / "app" / "BrumewellClient", fixture.scratch() / "data");
    system.firewallAllows = false;
    run(system, [&](UpdaterWindow& window) {
        ASSERT_TRUE(waitForScreen<updater::states::AddFirewallRuleState>(window));
        std::this_thread::sleep_for(300ms);  // a few frames, so it is drawn
        screenshot("screen-firewall");
        click(200 + 110, 362 + 27);  // "Yes"
    });
    std::lock_guard<std::mutex> guard(system.lock);
    ASSERT_EQ(system.started.size(), 2u);
    EXPECT_TRUE(system.started[0].elevated);
    EXPECT_EQ(system.started[0].request.arguments, std::vector<std::string>{"--firewall"});
    EXPECT_FALSE(system.started[1].elevated);
    EXPECT_EQ(system.started[1].request.rawArguments, "\"--force-player \"");
}

TEST_F(UpdaterWindowTest, ConsentNoOnlyUpdates) {
    FakeSystem system(fixture.scratch() / "app" / "BrumewellClient", fixture.scratch() / "data");
    system.firewallAllows = false;
    run(system, [&](UpdaterWindow& window) {
        ASSERT_TRUE(waitForScreen<updater::states::AddFirewallRuleState>(window));
        std::this_thread::sleep_for(300ms);
        click(440 + 110, 362 + 27);  // "No"
    });
    std::lock_guard<std::mutex> guard(system.lock);
    ASSERT_EQ(system.started.size(), 1u);
    EXPECT_FALSE(system.started[0].elevated);
}

// A slow firewall check keeps the loading screen up long enough to be seen.
TEST_F(UpdaterWindowTest, LoadingScreenComesFirst) {
    FakeSystem system(fixture.scratch() / "app" / "BrumewellClient", fixture.scratch() / "data");
    auto allowed = system.services.checkFirewall;
    system.services.checkFirewall = [allowed](bool& allEnabled) {
        std::this_thread::sleep_for(1500ms);
        return allowed(allEnabled);
    };
    run(system, [&](UpdaterWindow& window) {
        ASSERT_TRUE(waitForScreen<updater::states::LoadingState>(window));
        std::this_thread::sleep_for(300ms);
        screenshot("screen-loading");
        ASSERT_TRUE(waitForScreen<updater::states::UpdateWindowState>(window));
    });
}

// The progress screen's texts, fed as the model and the downloads would. The screen is built
// after the list arrived, as the window builds it at its next frame: it catches up first.
TEST_F(UpdaterWindowTest, ProgressScreenShowsPercentAndWholeMebibytes) {
    FakeSystem system(fixture.scratch() / "app" / "BrumewellClient", fixture.scratch() / "data");
    system.firewallAllows = false;  // the run waits on the consent screen meanwhile
    run(system, [&](UpdaterWindow& window) {
        ASSERT_TRUE(waitForScreen<updater::states::AddFirewallRuleState>(window));
        auto& state = window.updaterApi().updateState;
        updater::UpdateList list;
        for (int i = 0; i < 9; ++i)
            list.files.push_back({});
        for (int i = 0; i < 9; ++i)
            list.files[i].filename = std::to_string(i);
        state.setUpdateList(list);
        for (int i = 0; i < 6; ++i)
            state.markFileDone(std::to_string(i), true);

        std::shared_ptr<updater::states::UpdateWindowState> screen;
        {
            GUIBuildLock lock(window.playerGui());
            screen = std::make_shared<updater::states::UpdateWindowState>(&window);
        }
        auto frame = [&] {
            std::lock_guard<std::recursive_mutex> lock(window.guiLock());
            screen->update(GUIFrame{});
        };
        frame();
        EXPECT_EQ(screen->percentText()->text(), "66%");
        EXPECT_EQ(screen->messageWidget()->text(), "Downloading updates, please wait...");
        state.markFileDone("6", true);  // from here on by the model's events
        frame();
        EXPECT_EQ(screen->percentText()->text(), "77%");

        // The workers only count; the next frame shows the count.
        EXPECT_FALSE(screen->sizeText()->visible);
        state.addReceivedBytes(1000);
        EXPECT_FALSE(screen->sizeText()->visible);
        frame();
        EXPECT_TRUE(screen->sizeText()->visible);
        EXPECT_EQ(screen->sizeText()->text(), " ");
        state.addReceivedBytes((1 << 20) - 1000);
        frame();
        EXPECT_EQ(screen->sizeText()->text(), "1 Mb");
        state.addReceivedBytes(1 << 20);
        state.addReceivedBytes(2 << 20);
        frame();
        EXPECT_EQ(screen->sizeText()->text(), "4 Mb");

        const float before = screen->spinner()->angle;
        std::this_thread::sleep_for(50ms);
        frame();
        EXPECT_GT(screen->spinner()->angle, before);  // it turns without events

        std::lock_guard<std::recursive_mutex> lock(window.guiLock());
        screen.reset();  // listeners removed, widgets unregistered
        window.close();
    });
}

// One file fails while a large one still downloads: the error screen replaces the update
// screen, whose destruction must not leave the other transfer calling into it (under
// AddressSanitizer a use after free; in a normal build an occasional crash). The run then
// closes with that transfer still going.
TEST_F(UpdaterWindowTest, UpdateScreenGoesWhileAnotherFileStillDownloads) {
    std::string big(2 << 20, '\0');  // random, so that no compression shortens it
    std::mt19937 random(7);
    for (char& byte : big)
        byte = static_cast<char>(random());
    ASSERT_TRUE(fixture.publish({{"lib/Brumewell", {"#!/bin/sh\n", "0755"}},
                                 {"data/big.bin", {big}},
                                 {"data/gone.bin", {"x"}}}));
    using testing_support::Fault;
    const std::string gone = md5Of("x");  // files are served by their MD5
    ASSERT_TRUE(fixture.mirror(0).setFaults(
        {Fault("/files/").throttled(200000),
         Fault("/files/" + gone.substr(0, 2) + "/" + gone).withStatus(404)}));
    FakeSystem system(fixture.scratch() / "app" / "BrumewellClient", fixture.scratch() / "data");
    auto quick = settings();
    quick.retryPause = 10ms;  // the failing file gives up well before the large one ends
    UpdaterWindow window(quick, system.services);
    ASSERT_TRUE(window.init(0, 0, 860, 545, "Brumewell Updater", false, true));
    window.setStartupArguments("", "");
    std::thread user([&] {
        EXPECT_TRUE(waitForScreen<updater::states::ErrorWindowState>(window));
        std::this_thread::sleep_for(1500ms);  // the large file keeps arriving meanwhile
        window.close();
    });
    GLFWMessageThread::instance().run(&window);
    user.join();
    EXPECT_FALSE(fs::exists(fixture.scratch() / "data" / "Brumewell" / "data" / "big.bin"));
    std::lock_guard<std::mutex> guard(system.lock);
    EXPECT_TRUE(system.started.empty());
}

// Screens asked for between two frames: only the later one is built, and it stays.
TEST_F(UpdaterWindowTest, TheLaterOfTwoScreensWins) {
    FakeSystem system(fixture.scratch() / "app" / "BrumewellClient", fixture.scratch() / "data");
    system.firewallAllows = false;
    run(system, [&](UpdaterWindow& window) {
        ASSERT_TRUE(waitForScreen<updater::states::AddFirewallRuleState>(window));
        {
            std::lock_guard<std::recursive_mutex> lock(window.guiLock());  // no frame between
            window.show(updater::Screen::kLoading);
            window.show(updater::Screen::kError);
        }
        ASSERT_TRUE(waitForScreen<updater::states::ErrorWindowState>(window));
        std::this_thread::sleep_for(100ms);  // several frames
        EXPECT_TRUE(
            std::dynamic_pointer_cast<updater::states::ErrorWindowState>(window.currentState()));
        window.close();
    });
}

}  // namespace
