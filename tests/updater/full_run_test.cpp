// Whole runs as the window drives them, from the firewall check to the player's start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/folder_lock.h"
#include "platform/shell_link.h"
#include "platform/shortcut_maker.h"
#include "tests/support/file_text.h"
#include "tests/updater/fake_system.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"
#include "updater/tasks/run_frame_tasks.h"

namespace {

namespace fs = std::filesystem;
using namespace updater;

// The stub player's record: current folder, descriptor count, then argv.
std::vector<std::string> waitForPlayerRecord(const fs::path& path) {
    // The player is a separate process that may still be starting when the run has closed, so its
    // file is polled for, 3000 times 10 ms or about 30 seconds at most.
    for (int i = 0; i < 3000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> fields;
    std::istringstream text(testing_support::readFile(path));
    // Splitting at the zero byte keeps spaces inside an argument intact, and a zero after the last
    // field adds no empty one: "/x", "3" and "p", each ended by a zero, give three fields.
    for (std::string field; std::getline(text, field, '\0');)
        fields.push_back(field);
    return fields;
}

class FullRun : public ::testing::Test {
protected:
    // The stub's real binary is published as lib/Brumewell with mode 0755, so the file a run
    // installs can really be started. The assertions are fatal: if the release cannot be made, the
    // test body is not run.
    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        const std::string player = testing_support::readFile(STUB_PLAYER_PATH);
        ASSERT_FALSE(player.empty());
        ASSERT_TRUE(fixture.publish({{"lib/Brumewell", {player, "0755"}},
                                     {"lib/BrumewellClient", {"updater", "0755"}},
                                     {"data/a.bin", {"aaa"}},
                                     {"data/deep/b.bin", {"bbb"}}}));
        // Set before any run starts, because the player learns where to write its record from the
        // environment it inherits.
        setenv("BRUMEWELL_STUB_ARGV_FILE", argvFile().c_str(), 1);
    }
    void TearDown() override { unsetenv("BRUMEWELL_STUB_ARGV_FILE"); }

    // Both addresses lead to mirror 0, the only one this fixture makes, and the short pause keeps
    // retries from slowing the test.
    UpdaterSettings settings() {
        UpdaterSettings settings;
        settings.serviceBaseUrl = fixture.mirror(0).url();
        settings.fallbackServerUrl = fixture.mirror(0).url();
        settings.retryPause = std::chrono::milliseconds(20);
        return settings;
    }

    fs::path root() const { return fixture.scratch(); }
    fs::path argvFile() const { return root() / "player-argv"; }

    // Real process start and a real desktop entry, in temporary folders.
    Services realServices(const fs::path& executable) {
        Services services;
        // The path is captured by value: the lambda is called after this function has returned,
        // when the reference parameter may no longer be valid.
        services.executablePath = [executable] { return executable; };
        services.roamingAppDataFolder = [data = root() / "data"] { return data; };
        services.addShortcut = [desktop = root() / "desktop"](const fs::path& target) {
            // The folder is made only when a shortcut is asked for, so a missing desktop folder
            // proves that none was, which the portable test relies on.
            fs::create_directories(desktop);
            platform::WindowsShortCutMaker maker(desktop);
            if (maker.Init())
                maker.addShortCut(target, platform::shortcutFileName("Brumewell"));
        };
        return services;
    }

    ReleaseFixture fixture{1};
};

TEST_F(FullRun, FirstRunInstallsPerUserMakesTheShortcutAndStartsThePlayer) {
    fs::create_directories(root() / "app");
    const fs::path executable = root() / "app" / "BrumewellClient";
    RunDriver driver(settings(), {}, "", realServices(executable), "");
    driver.startFromFirewallCheck();
    // This wait also ends on the consent screen, so closeRequested() is checked separately below.
    ASSERT_TRUE(driver.waitForCloseOrConsent());
    EXPECT_EQ(driver.error(), "");
    EXPECT_TRUE(driver.closeRequested());

    const fs::path install = root() / "data" / "Brumewell";
    EXPECT_EQ(testing_support::readFile(install / "data" / "deep" / "b.bin"), "bbb");
    const std::string entry = testing_support::readFile(root() / "desktop" / "Brumewell.desktop");
    // The shortcut must lead to the installed copy, not to the executable under app that the run
    // was started as.
    EXPECT_NE(entry.find((install / "lib" / "BrumewellClient").string()), std::string::npos)
        << entry;

    const auto record = waitForPlayerRecord(argvFile());
    // Folder, descriptor count, argv[0] and one argument make four; the trailing space in the last
    // belongs to the argument itself.
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[0], fs::current_path().string());  // the updater's current folder
    EXPECT_EQ(record[2], "Brumewell");
    EXPECT_EQ(record[3], "--force-player ");
}

TEST_F(FullRun, PortableRunInstallsBesideTheUpdaterWithoutShortcut) {
    const fs::path portable = root() / "portable";
    // A lib folder beside the executable is what sets this run apart from the per-user one, which
    // has none and installs under the data folder.
    fs::create_directories(portable / "lib");
    RunDriver driver(settings(), {}, "", realServices(portable / "BrumewellClient"),
                     "\"--branch=beta\" \"x y\" ");
    driver.startFromFirewallCheck();
    ASSERT_TRUE(driver.waitForCloseOrConsent());
    EXPECT_EQ(driver.error(), "");
    EXPECT_EQ(testing_support::readFile(portable / "data" / "a.bin"), "aaa");
    EXPECT_FALSE(fs::exists(root() / "desktop"));
    const auto record = waitForPlayerRecord(argvFile());
    ASSERT_EQ(record.size(), 6u);
    EXPECT_EQ(record[3], "--branch=beta");
    EXPECT_EQ(record[4], "x y");
    EXPECT_EQ(record[5], "--force-player ");
}

// A second updater on a folder that another one is working on (a double click) ends at once:
// no screen, no check, no download, no player.
TEST_F(FullRun, ASecondUpdaterOnTheSameFolderEndsTouchingNothing) {
    // The same folder a per-user run picks from root() / "data", so the lock taken here is the one
    // the run meets.
    const fs::path install = root() / "data" / "Brumewell";
    fs::create_directories(install);
    platform::FolderLock first;
    ASSERT_EQ(first.tryLock(install), platform::FolderLock::Result::kLocked);
    fs::create_directories(root() / "app");
    FakeSystem system(root() / "app" / "BrumewellClient", root() / "data");
    {
        RunDriver driver(settings(), {}, "", system.services, "");
        driver.startFromFirewallCheck();
        ASSERT_TRUE(driver.waitForCloseOrConsent());
        EXPECT_TRUE(driver.closeRequested());
        EXPECT_FALSE(driver.updateScreenShown());
        EXPECT_EQ(driver.error(), "");
    }
    // The test made the install folder itself, so the check is for the data folder that the
    // release's files would have brought.
    EXPECT_FALSE(fs::exists(install / "data"));
    std::lock_guard<std::mutex> guard(system.lock);
    EXPECT_TRUE(system.started.empty());
    EXPECT_TRUE(system.shortcuts.empty());
}

// The consent screen holds the run until the user answers, and takes the first answer only.
TEST_F(FullRun, BlockedFirewallWaitsForTheUsersAnswer) {
    // Both passes share root(), so the second run meets what the first left there; the fake system
    // and the driver are new each time.
    for (bool yes : {true, false}) {
        fs::create_directories(root() / "app");
        FakeSystem system(root() / "app" / "BrumewellClient", root() / "data");
        system.firewallAllows = false;
        RunDriver driver(settings(), {}, "", system.services, "");
        driver.startFromFirewallCheck();
        ASSERT_TRUE(driver.waitForCloseOrConsent());
        ASSERT_TRUE(driver.consentShown());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(driver.updateScreenShown());  // nothing goes on by itself

        driver.answerFirewallConsent(yes);
        driver.answerFirewallConsent(yes);  // a double click, counted once
        // The opposite answer comes last: after a no, a yes that still counted would add an
        // elevated start and break the count below.
        driver.answerFirewallConsent(!yes);
        for (int i = 0; i < 6000 && !driver.closeRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(driver.closeRequested());
        std::lock_guard<std::mutex> guard(system.lock);
        // A yes gives two starts, the elevated one for the firewall and then the player; a no
        // gives the player alone.
        ASSERT_EQ(system.started.size(), yes ? 2u : 1u);
        if (yes) {
            EXPECT_TRUE(system.started[0].elevated);
            EXPECT_EQ(platform::elevatedParameters(system.started[0].request), " \"--firewall\"");
        }
        EXPECT_FALSE(system.started.back().elevated);
        // The quotes keep the trailing space inside the argument, which is how the stub player's
        // record comes to end in "--force-player " in the tests above.
        EXPECT_EQ(system.started.back().request.rawArguments, "\"--force-player \"");
    }
}

}  // namespace
