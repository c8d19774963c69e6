/*
 * Checks logging::LogFile through real files in a temporary folder: line format, rotation, a
 * folder that cannot be made, and writers on several threads. Where a test reads the text back, an
 * inner scope destroys the LogFile first, and lines() then loads the finished file.
 */
#include "logging/log_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const fs::path& path) {
    std::ifstream file(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(file, line);)
        result.push_back(line);
    return result;
}

TEST(LogFile, AppendsTimeStampedLines) {
    testing_support::TempFolder folder;
    {
        logging::LogFile file(folder.path() / "logs", 1 << 20, 3);
        file.append("[I][   1, f,   1]: first");
        file.append("second");
    }
    const auto written = lines(folder.path() / "logs" / "updater.log");
    ASSERT_EQ(written.size(), 2u);
    const std::regex stamped(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[I\]\[   1, f,   1\]: first)");
    EXPECT_TRUE(std::regex_match(written[0], stamped)) << written[0];
    // The stamp takes 24 characters and the space after it one, so the message starts at 25.
    EXPECT_EQ(written[1].substr(25), "second");
}

TEST(LogFile, RotatesKeepingAFewOldFiles) {
    testing_support::TempFolder folder;
    {
        logging::LogFile file(folder.path(), 1000, 2);
        // A line is at least 25 + 51 + 1 = 77 bytes, so 200 lines make over 15,000 bytes: enough
        // rotations at a limit of 1000 for a third old file to appear if two were not the maximum.
        for (int i = 0; i < 200; ++i)
            file.append(std::string(50, 'x') + std::to_string(i));
    }
    EXPECT_TRUE(fs::exists(folder.path() / "updater.log"));
    EXPECT_TRUE(fs::exists(folder.path() / "updater.log.1"));
    EXPECT_TRUE(fs::exists(folder.path() / "updater.log.2"));
    EXPECT_FALSE(fs::exists(folder.path() / "updater.log.3"));
    // The margin of 100 leaves room for one line that crosses the limit.
    EXPECT_LE(fs::file_size(folder.path() / "updater.log.1"), 1100u);
    // The newest line is in the current file.
    const auto current = lines(folder.path() / "updater.log");
    ASSERT_FALSE(current.empty());
    EXPECT_NE(current.back().find("x199"), std::string::npos);
}

TEST(LogFile, DropsLinesWhenItCannotWrite) {
    testing_support::TempFolder folder;
    // A plain file in the place of a parent folder makes creation fail whatever rights the test
    // runs with.
    std::ofstream(folder.path() / "plain-file") << "not a folder";
    logging::LogFile file(folder.path() / "plain-file" / "logs", 1000, 2);
    file.append("lost");
    file.flush();
    EXPECT_FALSE(fs::exists(folder.path() / "plain-file" / "logs"));
}

TEST(LogFile, ConcurrentLinesStayWhole) {
    testing_support::TempFolder folder;
    constexpr int kThreads = 4, kLines = 500;
    {
        // The limit of 1 GiB keeps rotation out, so all 4 * 500 = 2000 lines stay in one file and
        // can be counted.
        logging::LogFile file(folder.path(), 1 << 30, 1);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&file, t] {
                for (int i = 0; i < kLines; ++i)
                    file.append("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    const auto written = lines(folder.path() / "updater.log");
    ASSERT_EQ(written.size(), static_cast<std::size_t>(kThreads * kLines));
    // The whole line must match, so torn or merged lines fail.
    const std::regex whole(R"(\S+ thread \d line \d+)");
    for (const auto& line : written)
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

}  // namespace
