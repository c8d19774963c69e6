// CreateProcessW and ShellExecuteExW for real, seen from a small Windows stand-in player.

#include "platform/process_start.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The records the stub wrote: folder, raw command line, argv...; empty after a time-out.
std::vector<std::string> waitForRecords(const fs::path& file) {
    for (int i = 0; i < 400 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> records;
    std::string::size_type start = 0;
    for (auto end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
        records.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return records;
}

class ProcessStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        argvFile_ = folder_.path() / L"argv-\u00e9.bin";
        _wputenv_s(L"BRUMEWELL_STUB_ARGV_FILE", argvFile_.c_str());
    }
    void TearDown() override { _wputenv_s(L"BRUMEWELL_STUB_ARGV_FILE", L""); }

    testing_support::TempFolder folder_;
    fs::path argvFile_;
};

TEST_F(ProcessStart, PassesTheCommandLineExactly) {
    // The player's command line: its quoted name, the updater's arguments as typed (UTF-8
    // here, wide for the system), then the added option with its trailing blank.
    const std::string commandLine =
        "\"Brumewell.exe\" \"--branch=b\xc3\xaata\" \"x y\" \"--force-player \"";
    platform::ProcessInfo info;
    const auto result = platform::startProcess(STUB_PLAYER_PATH, commandLine, info);
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_NE(info.processId, 0u);
    const auto records = waitForRecords(argvFile_);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1], commandLine);
    EXPECT_EQ(records[2], "Brumewell.exe");
    EXPECT_EQ(records[3], "--branch=b\xc3\xaata");
    EXPECT_EQ(records[4], "x y");
    EXPECT_EQ(records[5], "--force-player ");
}

TEST_F(ProcessStart, AMissingProgramIsAnErrorCode) {
    platform::ProcessInfo info;
    const auto result =
        platform::startProcess(folder_.path() / L"missing.exe", "\"missing.exe\"", info);
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ProcessStart, ElevatedStartPassesTheParameters) {
    const auto result = platform::startElevated(STUB_PLAYER_PATH, "\"--firewall\"");
    ASSERT_TRUE(result.started) << result.error;
    const auto records = waitForRecords(argvFile_);
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records.back(), "--firewall");
}

// Without SEE_MASK_FLAG_NO_UI the shell shows a modal error box here and the run hangs.
TEST_F(ProcessStart, ElevatedStartOfAMissingProgramFailsWithoutADialog) {
    const auto result = platform::startElevated(folder_.path() / L"missing.exe", "\"--firewall\"");
    EXPECT_FALSE(result.started);
    EXPECT_NE(result.error, 0u);
}

}  // namespace
