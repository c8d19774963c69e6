#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "logging/log_system.h"
#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Copies the probe into <folder>/app/, with the library at app/<libraryPlace> unless that is
// empty, runs it and answers its exit code (0: library loaded, 3: not loaded).
int runProbe(const testing_support::TempFolder& folder, const fs::path& libraryPlace) {
    const auto app = folder.path() / "app";
    fs::create_directories(app / "lib");
    fs::copy_file(LOG_PROBE_PATH, app / "probe");
    if (!libraryPlace.empty())
        fs::copy_file(LOGGING_LIBRARY_PATH, app / libraryPlace);
    const std::string command = "env -u LD_LIBRARY_PATH BRUMEWELL_LOG_DIR='" +
                                (folder.path() / "logs").string() + "' '" +
                                (app / "probe").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string logText(const testing_support::TempFolder& folder) {
    std::ifstream file(folder.path() / "logs" / "updater.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(LogLoader, WithoutLibraryLoggingIsSilent) {
    testing_support::TempFolder folder;
    EXPECT_EQ(runProbe(folder, {}), 3);
    EXPECT_FALSE(fs::exists(folder.path() / "logs"));
}

// Beside the executable is where the build puts it (found through the $ORIGIN run path), in
// lib/ is where an installation keeps it.
TEST(LogLoader, FindsTheLibraryBesideTheExecutableAndInLib) {
    for (const char* place : {"liblogging.so", "lib/liblogging.so"}) {
        testing_support::TempFolder folder;
        EXPECT_EQ(runProbe(folder, place), 0) << place;
        const std::string text = logText(folder);
        EXPECT_NE(text.find("main,   5]: probe line\n"), std::string::npos) << place << text;
        EXPECT_NE(text.find("[I]["), std::string::npos) << place << text;
    }
}

// A home that is no absolute path gives no log folder: the log would land under whatever
// folder the updater was started from.
TEST(LogFolder, OnlyUnderAnAbsoluteHome) {
    const ScopedEnvironment noFolder("BRUMEWELL_LOG_DIR", "");
    const ScopedEnvironment noState("XDG_STATE_HOME", "");
    const struct {
        const char* home;
        const char* folder;
    } cases[] = {
        {"/home/u", "/home/u/.local/state/Brumewell/logs"},
        {"", ""},
        {"relative", ""},
        {"./home", ""},
    };
    for (const auto& c : cases) {
        const ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(logging::defaultLogFolder(), fs::path(c.folder)) << c.home;
    }
}

}  // namespace
