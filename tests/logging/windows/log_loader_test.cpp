// The logger finds logging.dll in lib\ beside the executable, and runs silently without it.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Copies the probe into <folder>\app\, with the library in app\lib\ when asked, runs it in
// that folder and answers its exit code (0: library loaded, 3: not loaded).
DWORD runProbe(const testing_support::TempFolder& folder, bool withLibrary) {
    const auto app = folder.path() / L"app";
    fs::create_directories(app / L"lib");
    fs::copy_file(LOG_PROBE_PATH, app / L"probe.exe");
    if (withLibrary)
        fs::copy_file(LOGGING_LIBRARY_PATH, app / L"lib" / L"logging.dll");
    _wputenv_s(L"BRUMEWELL_LOG_DIR", (folder.path() / L"logs").c_str());
    std::wstring commandLine = L"\"" + (app / L"probe.exe").wstring() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Started in its own folder: the test's folder holds the test logging.dll.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        app.c_str(), &startup, &process))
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
    EXPECT_EQ(runProbe(folder, false), 3u);
    EXPECT_FALSE(fs::exists(folder.path() / L"logs"));
}

TEST(LogLoader, FindsTheLibraryInLib) {
    testing_support::TempFolder folder;
    EXPECT_EQ(runProbe(folder, true), 0u);
    const std::string text = logText(folder);
    EXPECT_NE(text.find("main,   5]: probe line"), std::string::npos) << text;
    EXPECT_NE(text.find("[I]["), std::string::npos) << text;
}

}  // namespace
