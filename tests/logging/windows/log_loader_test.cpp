// The logger finds logging.dll in lib\ beside the executable, and beside it only in an
// installation (a folder with lib\), writes its lines itself at the end without it, and takes none
// from the folder it is started in nor from beside an executable in a downloads folder.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Copies the probe into <folder>\app\ (an installation: with lib\) and the library to
// <folder>\<libraryPlace> unless that is empty, runs the probe in <folder>\work\ and answers
// its exit code (0: library loaded, 3: not loaded).
DWORD runProbe(const testing_support::TempFolder& folder, const fs::path& libraryPlace,
               bool installation = true) {
    const auto app = folder.path() / L"app";
    const auto work = folder.path() / L"work";
    fs::create_directories(installation ? app / L"lib" : app);
    fs::create_directories(work);
    fs::copy_file(LOG_PROBE_PATH, app / L"probe.exe");
    if (!libraryPlace.empty())
        fs::copy_file(LOGGING_LIBRARY_PATH, folder.path() / libraryPlace);
    _wputenv_s(L"BRUMEWELL_LOG_DIR", (folder.path() / L"logs").c_str());
    std::wstring commandLine = L"\"" + (app / L"probe.exe").wstring() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Not started in the test's folder, which holds the test logging.dll.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        work.c_str(), &startup, &process))
        return 1000;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1001;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    _wputenv_s(L"BRUMEWELL_LOG_DIR", L"");
    return code;
}

std::string logText(const testing_support::TempFolder& folder) {
    std::ifstream file(folder.path() / L"logs" / L"updater.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines no library took are written at the end where the library writes its log.
TEST(LogLoader, WithoutLibraryTheLinesAreWrittenAtTheEnd) {
    testing_support::TempFolder folder;
    EXPECT_EQ(runProbe(folder, {}), 3u);
    const std::string text = logText(folder);
    EXPECT_NE(text.find("Z [I]["), std::string::npos) << text;
    EXPECT_NE(text.find("main,   9]: probe line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Z no logging library was loaded"), std::string::npos) << text;
}

// A library left in the folder the updater is started from (a download folder, say) is never
// loaded into it.
TEST(LogLoader, IgnoresALibraryInTheWorkingFolder) {
    testing_support::TempFolder folder;
    EXPECT_EQ(runProbe(folder, L"work/logging.dll"), 3u);
}

// A library beside an updater in a downloads folder is whatever a web page left there: taken
// only when the folder is an installation.
TEST(LogLoader, TakesTheLibraryBesideTheExecutableOnlyInAnInstallation) {
    testing_support::TempFolder downloads;
    EXPECT_EQ(runProbe(downloads, L"app/logging.dll", false), 3u);
    testing_support::TempFolder installation;
    EXPECT_EQ(runProbe(installation, L"app/logging.dll"), 0u);
}

TEST(LogLoader, FindsTheLibraryInLib) {
    testing_support::TempFolder folder;
    EXPECT_EQ(runProbe(folder, L"app/lib/logging.dll"), 0u);
    const std::string text = logText(folder);
    EXPECT_NE(text.find("main,   9]: probe line"), std::string::npos) << text;
    EXPECT_NE(text.find("[I]["), std::string::npos) << text;
    EXPECT_EQ(text.find("no logging library was loaded"), std::string::npos) << text;
}

}  // namespace
