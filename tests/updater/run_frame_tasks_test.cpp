/*
 * Checks the steps around a run's file work: choosing the install folder, the firewall question,
 * the shortcut and the start of the player. Folder choice is posted to the run's thread pool, so
 * those tests poll or wait on a RunDriver until the screen, error or file they expect appears. The
 * FrameTasks tests call execute() on the test's own thread and read the result afterwards; only
 * the firewall check then waits for follow-up work. FakeSystem stands in for the machine: it
 * supplies the executable's path and the per-user root, and records the starts and shortcuts asked
 * for.
 */
#include "updater/tasks/run_frame_tasks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>

#include "platform/executable_names.h"
#include "platform/process_launch.h"
#include "tests/support/file_text.h"
#include "tests/support/start_errors.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/fake_system.h"
#include "tests/updater/run_driver.h"
#include "updater/tasks/working_folder_tasks.h"

namespace {

namespace fs = std::filesystem;
using namespace updater;
using namespace updater::tasks;

// Nothing listens here: network tasks fail at once and are not what these tests look at.
UpdaterSettings offlineSettings() {
    UpdaterSettings settings;
    settings.serviceBaseUrl = "https://127.0.0.1:9";
    settings.fallbackServerUrl = "https://127.0.0.1:9";
    settings.retryPause = std::chrono::milliseconds(1);
    return settings;
}

// Makes a small non-empty file, with its parent folders first because ofstream creates none and
// would fail silently.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Runs the folder tasks up to the update screen and answers the chosen key and path.
std::pair<std::string, fs::path> chooseFolder(FakeSystem& system) {
    // The driver's own install folder stays empty because the posted task makes the choice. The
    // driver is local, so the answers are copied out before it is destroyed.
    RunDriver driver(offlineSettings(), {}, "", system.services);
    auto& api = driver.updaterApi();
    api.pool.post(std::make_shared<StartCheckWorkingFolderTask>(&driver.run()));
    // The choice happens on a pool thread, so this polls for up to 30 seconds (3000 times 10 ms).
    // Running out of time does not stop the helper; the expectation below reports it.
    for (int i = 0; i < 3000 && !driver.updateScreenShown(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(driver.updateScreenShown());
    return {api.updateState.getSelectedFolder().string(), api.updateState.getSelectedPath()};
}

TEST(FolderChoice, PortableWhenTheExecutablesFolderHoldsAnInstallation) {
    // What decides is a lib folder directly beside the executable. In the first row app/lib makes
    // app portable although a per-user installation exists too; without it, the second row takes
    // data/Brumewell. The last row's executable sits inside lib itself, which holds no further
    // lib, so that installation counts as per-user and its root, not lib, is chosen.
    const struct {
        const char* executable;  // relative to the temporary root
        std::vector<const char*> libs;
        const char* key;
        const char* folder;
    } cases[] = {
        {"app/BrumewellClient", {"app/lib", "data/Brumewell/lib"}, "portable", "app"},
        {"app/BrumewellClient", {"data/Brumewell/lib"}, "user_install", "data/Brumewell"},
        {"app/BrumewellClient", {}, "user_install", "data/Brumewell"},  // first run
        {"data/Brumewell/BrumewellClient", {"data/Brumewell/lib"}, "portable", "data/Brumewell"},
        {"data/Brumewell/lib/BrumewellClient",
         {"data/Brumewell/lib"},
         "user_install",
         "data/Brumewell"},
    };
    for (const auto& c : cases) {
        testing_support::TempFolder root;
        for (const char* lib : c.libs)
            fs::create_directories(root.path() / lib);
        touch(root.path() / c.executable);
        FakeSystem system(root.path() / c.executable, root.path() / "data");
        const auto [key, path] = chooseFolder(system);
        EXPECT_EQ(key, c.key) << c.executable;
        EXPECT_EQ(path, root.path() / c.folder) << c.executable;
        // The per-user folder must exist whichever folder was chosen. The third row proves that
        // the run creates it, since nothing in that row's setup does.
        EXPECT_TRUE(fs::is_directory(root.path() / "data" / "Brumewell"));
    }
}

// Without a home folder the per-user folder has no absolute path: a relative one would be
// made in the current folder and the release installed there. The run shows the error and
// nothing is created; a portable installation needs no per-user folder and goes on.
TEST(FolderChoice, NoPerUserFolderShowsTheErrorAndWritesNothing) {
    // An empty and a relative per-user root must both be refused. The third row repeats the empty
    // root with a lib beside the executable, where the run must still reach the update screen.
    const struct {
        const char* roaming;
        bool portable;
    } cases[] = {{"", false}, {"relative/data", false}, {"", true}};
    // The current folder belongs to the whole process, so it is remembered here and put back in
    // each round for the tests that follow.
    const fs::path startFolder = fs::current_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roaming);
        testing_support::TempFolder root;
        const fs::path current = root.path() / "current";
        fs::create_directories(current);
        touch(root.path() / "app" / "BrumewellClient");
        if (c.portable)
            fs::create_directories(root.path() / "app" / "lib");
        fs::current_path(current);  // where a relative folder would land
        FakeSystem system(root.path() / "app" / "BrumewellClient", c.roaming);
        {
            // The inner block destroys the driver before the current folder changes back and the
            // disk is inspected.
            RunDriver driver(offlineSettings(), {}, "", system.services);
            driver.updaterApi().pool.post(
                std::make_shared<StartCheckWorkingFolderTask>(&driver.run()));
            // The two outcomes need different waits: the portable run goes on to the update
            // screen, while the other stops with an error, which also ends waitForCloseOrConsent.
            if (c.portable) {
                for (int i = 0; i < 3000 && !driver.updateScreenShown(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                EXPECT_TRUE(driver.updateScreenShown());
                EXPECT_EQ(driver.updaterApi().updateState.getSelectedPath(), root.path() / "app");
            } else {
                EXPECT_TRUE(driver.waitForCloseOrConsent(std::chrono::seconds(30)));
                EXPECT_EQ(driver.error(), kNoInstallFolderError);
                EXPECT_FALSE(driver.updateScreenShown());
            }
        }
        // Leaving the folder comes before TempFolder's cleanup at the end of the round, because
        // Windows does not remove a folder that is a process's current one.
        fs::current_path(startFolder);
        EXPECT_TRUE(fs::is_empty(current));
        if (!c.portable) {
            // Paths relative to the root go into a set, so the comparison does not depend on the
            // order in which the file system lists them. The three expected entries are those the
            // test made itself.
            std::set<fs::path> left;
            for (const auto& entry : fs::recursive_directory_iterator(root.path()))
                left.insert(fs::relative(entry.path(), root.path()));
            EXPECT_EQ(left, (std::set<fs::path>{"current", "app", "app/BrumewellClient"}));
        }
    }
}

// The probe writes a file of its own and removes only that: the folder may be the user's.
TEST(FolderProbe, WritesReadsAndTouchesNoFileOfTheUsers) {
    testing_support::TempFolder root;
    std::ofstream(root.path() / "test_file.txt") << "the user's notes";
    touch(root.path() / "sub" / "data.bin");
    // Both flags start false, so true below can only come from the probe.
    bool writable = false, readable = false;
    probeFolder(root.path(), writable, readable);
    EXPECT_TRUE(writable);
    EXPECT_TRUE(readable);
    EXPECT_EQ(testing_support::readFile(root.path() / "test_file.txt"), "the user's notes");
    std::set<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        left.insert(fs::relative(entry.path(), root.path()));
    EXPECT_EQ(left, (std::set<fs::path>{"test_file.txt", "sub", "sub/data.bin"}));

    // The flags are still true from the first call, so this also shows that a failed probe writes
    // false instead of leaving the caller's old values.
    probeFolder(root.path() / "missing", writable, readable);
    EXPECT_FALSE(writable);
    EXPECT_FALSE(readable);
}

// ".remove" leftovers are swept in the chosen installation only, never in the executable's
// folder when that is just where the user keeps downloads.
TEST(FolderChoice, SweepsLeftoversInTheChosenFolderOnly) {
    testing_support::TempFolder root;
    const fs::path downloads = root.path() / "Downloads";
    const fs::path user = root.path() / "data" / "Brumewell";
    // Downloads has no lib beside the executable, so the per-user folder is chosen and only its
    // leftover may go. The two ".remove" files here, one of them several levels deep, stand for
    // the user's own.
    touch(downloads / "BrumewellClient");
    touch(downloads / "keep" / "notes.remove");
    touch(downloads / "deep/a/b/c/chapter1.remove");
    touch(user / "lib" / "old.dll.remove");
    FakeSystem system(downloads / "BrumewellClient", root.path() / "data");
    RunDriver driver(offlineSettings(), {}, "", system.services);
    driver.updaterApi().pool.post(std::make_shared<StartCheckWorkingFolderTask>(&driver.run()));
    // The sweep runs on the pool, and the leftover's disappearance is the sign that it has reached
    // the chosen folder.
    for (int i = 0; i < 3000 && fs::exists(user / "lib" / "old.dll.remove"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(user / "lib" / "old.dll.remove"));
    EXPECT_TRUE(fs::exists(downloads / "keep" / "notes.remove"));
    EXPECT_TRUE(fs::exists(downloads / "deep/a/b/c/chapter1.remove"));
}

// Gives each test a driver with a folder selected by hand, without running the folder tasks. The
// member order matters: system needs root's path and driver needs system's services, and
// destruction runs the other way round.
class FrameTasks : public ::testing::Test {
protected:
    FrameTasks()
        : system(root.path() / "app" / "BrumewellClient", root.path() / "data"),
          driver(offlineSettings(), {}, "", system.services, "\"--branch=beta\" ") {}

    // Enters the folder in the model under its key before selecting that key, the state a finished
    // folder choice would leave.
    void select(const std::string& key, const fs::path& folder) {
        auto& state = driver.updaterApi().updateState;
        state.setWorkingFolder(key, {folder, true, true, true, key == "portable" ? 1 : 0});
        state.selectFolder(key);
    }

    testing_support::TempFolder root;
    FakeSystem system;
    RunDriver driver;
};

// The portable case runs first and must record nothing, so the single shortcut counted afterwards
// belongs to the per-user case.
TEST_F(FrameTasks, ShortcutOnlyForAPerUserInstallation) {
    select("portable", root.path() / "app");
    EXPECT_TRUE(AddShortCutTask(&driver.run()).execute());
    EXPECT_TRUE(system.shortcuts.empty());

    const fs::path user = root.path() / "data" / "Brumewell";
    touch(user / "lib" / platform::kUpdaterExecutableName);
    select("user_install", user);
    EXPECT_TRUE(AddShortCutTask(&driver.run()).execute());
    ASSERT_EQ(system.shortcuts.size(), 1u);
    EXPECT_EQ(system.shortcuts[0], user / "lib" / platform::kUpdaterExecutableName);
}

// ExitTask's first argument decides the ending: 1 starts the player and closes the window, 0 ends
// the process without a player.
TEST_F(FrameTasks, ExitStartsThePlayerWithTheCommandLineAndCloses) {
    const fs::path user = root.path() / "data" / "Brumewell";
    touch(user / "lib" / platform::kPlayerExecutableName);
    select("user_install", user);
    EXPECT_TRUE(ExitTask(1, &driver.run()).execute());
    ASSERT_EQ(system.started.size(), 1u);
    EXPECT_FALSE(system.started[0].elevated);
    EXPECT_EQ(system.started[0].request.path, user / "lib" / platform::kPlayerExecutableName);
    EXPECT_TRUE(system.started[0].request.useRawArguments);
    // The command line is passed on unparsed with its quotes. The fixture's text ends in a space,
    // which separates it from the added argument: "--branch=beta", a space, then "--force-player "
    // with a space inside its quotes.
    EXPECT_EQ(system.started[0].request.rawArguments, "\"--branch=beta\" \"--force-player \"");
    EXPECT_TRUE(driver.closeRequested());
}

// A player that does not start ends the run on the error screen, saying why, not in a quiet
// exit.
TEST_F(FrameTasks, APlayerThatCannotStartShowsTheErrorScreen) {
    // No player file is created, because the failure comes from startResult and not from the disk.
    select("user_install", root.path() / "data" / "Brumewell");
    for (const auto& sample : testing_support::startErrorSamples()) {
        std::string text;
        // Only kOther puts the number in the text: an error 1234 of that kind would expect
        // kPlayerStartError followed by " (error 1234)".
        switch (sample.kind) {
            case platform::StartFailure::kMissing:
                text = kPlayerMissingError;
                break;
            case platform::StartFailure::kNotExecutable:
                text = kPlayerNotExecutableError;
                break;
            case platform::StartFailure::kOther:
                text = std::string(kPlayerStartError) + " (error " + std::to_string(sample.error) +
                       ")";
                break;
        }
        system.startResult = {false, sample.error};
        EXPECT_FALSE(ExitTask(1, &driver.run()).execute());
        // One driver serves all samples, so each failure has to replace the text of the one
        // before.
        EXPECT_EQ(driver.error(), text) << "error " << sample.error;
        EXPECT_FALSE(driver.closeRequested());
    }
}

// EXPECT_EXIT runs the statement in a child process, since ExitTask(0) would otherwise end the
// test program itself.
TEST_F(FrameTasks, ExitWithoutPlayerEndsTheProcessWithZero) {
    EXPECT_EXIT(ExitTask(0, &driver.run()).execute(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FrameTasks, FirewallRuleStartsAnElevatedCopy) {
    EXPECT_TRUE(StartAddFirewallRule(&driver.run()).execute());
    ASSERT_EQ(system.started.size(), 1u);
    EXPECT_TRUE(system.started[0].elevated);
    EXPECT_EQ(system.started[0].request.path, root.path() / "app" / "BrumewellClient");
    EXPECT_EQ(system.started[0].request.arguments, std::vector<std::string>{"--firewall"});
}

// A check that fails gives no answer, so its false does not count as blocked: {false, kFail} goes
// on to the update screen, and only {false, kOk} asks.
TEST_F(FrameTasks, FirewallCheckAsksOnlyWhenTheCheckSaysBlocked) {
    const struct {
        bool allows;
        platform::HResult result;
        bool asks;
    } cases[] = {{true, platform::kOk, false},
                 {false, platform::kOk, true},
                 {false, platform::kFail, false}};
    for (const auto& c : cases) {
        // Each case needs a new driver, because its record of shown screens is never reset.
        FakeSystem fake(root.path() / "app" / "BrumewellClient", root.path() / "data");
        fake.firewallAllows = c.allows;
        fake.firewallResult = c.result;
        RunDriver host(offlineSettings(), {}, "", fake.services);
        EXPECT_TRUE(CheckFirewallTask(&host.run()).execute());
        // Only the cases that go on are waited for. The consent screen must already have been
        // asked for when execute() returns.
        for (int i = 0; i < 3000 && !c.asks && !host.updateScreenShown(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(host.consentShown(), c.asks);
        EXPECT_EQ(host.updateScreenShown(), !c.asks);
    }
}

}  // namespace
