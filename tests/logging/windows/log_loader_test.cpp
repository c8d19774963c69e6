// The logger finds logging.dll in lib\ beside the executable, runs silently without it, and
// takes none from the folder it is started in.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Copies the probe into <folder>\app\ and the library to <folder>\<libraryPlace> unless that
// is empty, runs the probe in <folder>\work\ and answers its exit code (0: library loaded,
// 3: not loaded).
DWORD runProbe(const testing_support::TempFolder& folder, const fs::path& libraryPlace) {
    const auto app = folder.path() / L"app";
    const auto work = folder.path() / L"work";
    fs::create_directories(app / L"lib");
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

TEST(LogLoader, WithoutLibraryLoggingIsSilent) {
    testing_support::TempFolder folder;
    EXPECT_EQ(runProbe(folder, {}), 3u);
    EXPECT_FALSE(fs::exists(folder.path() / L"logs"));
}

// A library left in the folder the updater is started from (a download folder, say) is never
// loaded into it.
TEST(LogLoader, IgnoresALibraryInTheWorkingFolder) {
    testing_support::TempFolder folder;
    EXPECT_EQ(runProbe(folder, L"work/logging.dll"), 3u);
    EXPECT_FALSE(fs::exists(folder.path() / L"logs"));
}

TEST(LogLoader, FindsTheLibraryInLib) {
    testing_support::TempFolder folder;
    EXPECT_EQ(runProbe(folder, L"app/lib/logging.dll"), 0u);
    const std::string text = logText(folder);
    EXPECT_NE(text.find("main,   5]: probe line"), std::string::npos) << text;
    EXPECT_NE(text.find("[I]["), std::string::npos) << text;
}

}  // namespace
