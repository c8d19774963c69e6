#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "logging/log_system.h"
#include "platform/known_folders.h"
#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Copies the probe into <folder>/app/, with the library at app/<libraryPlace> unless that is
// empty, runs it and answers its exit code (0: library loaded, 3: not loaded).
int runProbe(const testing_support::TempFolder& folder, const fs::path& libraryPlace,
             const std::string& arguments = "") {
    const auto app = folder.path() / "app";
    fs::create_directories(app / "lib");
    fs::copy_file(LOG_PROBE_PATH, app / "probe");
    if (!libraryPlace.empty())
        fs::copy_file(LOGGING_LIBRARY_PATH, app / libraryPlace);
    const std::string command = "env -u LD_LIBRARY_PATH BRUMEWELL_LOG_DIR='" +
                                (folder.path() / "logs").string() + "' '" +
                                (app / "probe").string() + "' " + arguments;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string logText(const testing_support::TempFolder& folder) {
    std::ifstream file(folder.path() / "logs" / "updater.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Lines are kept until the end of the process and then written where the library would
// have written them, in its format (a time stamp, then the line).
TEST(LogLoader, WithoutLibraryTheLinesAreWrittenAtTheEnd) {
    testing_support::TempFolder folder;
    EXPECT_EQ(runProbe(folder, {}), 3);
    const std::string text = logText(folder);
    EXPECT_NE(text.find("Z [I]["), std::string::npos) << text;
    EXPECT_NE(text.find("main,   9]: probe line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Z no logging library was loaded"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// A library loaded only from the installation takes the lines kept before it, first and once.
TEST(LogLoader, TheInstallationsLibraryTakesTheLinesKeptBeforeIt) {
    testing_support::TempFolder folder;
    const fs::path library = folder.path() / "installation" / "lib" / "liblogging.so";
    fs::create_directories(library.parent_path());
    fs::copy_file(LOGGING_LIBRARY_PATH, library);
    EXPECT_EQ(runProbe(folder, {}, "--installation '" + library.string() + "'"), 0);
    const std::string text = logText(folder);
    const auto first = text.find("]: probe line\n");
    const auto second = text.find("]: after the installation\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// Beside the executable is where the build puts it (found through the $ORIGIN run path), in
// lib/ is where an installation keeps it.
TEST(LogLoader, FindsTheLibraryBesideTheExecutableAndInLib) {
    for (const char* place : {"liblogging.so", "lib/liblogging.so"}) {
        testing_support::TempFolder folder;
        EXPECT_EQ(runProbe(folder, place), 0) << place;
        const std::string text = logText(folder);
        EXPECT_NE(text.find("main,   9]: probe line\n"), std::string::npos) << place << text;
        EXPECT_NE(text.find("[I]["), std::string::npos) << place << text;
        EXPECT_EQ(text.find("no logging library was loaded"), std::string::npos) << text;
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

// The updater writes kept lines itself where the library writes its log: both places agree.
TEST(LogFolder, TheUpdatersPlaceIsTheLibrarys) {
    const struct {
        const char* logDir;
        const char* state;
        const char* home;
    } cases[] = {
        {"/logs", "/state", "/home/u"}, {"", "/state", "/home/u"},
        {"", "state", "/home/u"},       {"", "", "/home/u"},
        {"", "", "relative"},           {"", "", ""},
    };
    for (const auto& c : cases) {
        const ScopedEnvironment logDir("BRUMEWELL_LOG_DIR", c.logDir);
        const ScopedEnvironment state("XDG_STATE_HOME", c.state);
        const ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(platform::userLogFolder(), logging::defaultLogFolder())
            << c.logDir << " " << c.state << " " << c.home;
    }
}

}  // namespace
