// The firewall's COM path on the system it runs on. Wine's firewall objects answer S_OK and
// store nothing; the decisions in every case are tested over the fake backend
// (firewall_test.cpp), these check the real calls' answers and log. The calls take COM
// themselves: the tests' threads hold none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../log_capture.h"
#include "platform/firewall.h"

namespace {

TEST(FirewallCom, CheckAnswersWithoutErrors) {
    LogCapture log;
    bool allEnabled = true;
    const auto result = platform::CheckFirewall(allEnabled);
    EXPECT_EQ(result, 0) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

// Whatever this system's firewall keeps, the updater's two steps agree about it: each entry
// the firewall leaves disabled is reported once (Wine's stub keeps both disabled: two lines),
// and the check afterwards answers "all enabled" exactly when nothing was reported.
TEST(FirewallCom, OpenReportsWhatTheCheckThenFinds) {
    LogCapture log;
    platform::OpenFirewall();
    const std::vector<std::string> lines = log.lines();
    for (const auto& line : lines)
        EXPECT_EQ(
            line,
            "E platform::WindowsFirewallManager::addApp: Could not enable firewall application "
            "exception, try running as administrator.");
    EXPECT_TRUE(lines.empty() || lines.size() == 2) << ::testing::PrintToString(lines);
    bool allEnabled = !lines.empty();
    EXPECT_EQ(platform::CheckFirewall(allEnabled), 0);
    EXPECT_EQ(allEnabled, lines.empty());
}

}  // namespace
