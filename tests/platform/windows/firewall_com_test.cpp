// The firewall's COM path on the system it runs on. Wine's firewall objects answer S_OK and
// store nothing, so this is a smoke test of the real calls (no crash, the expected log); the
// decisions themselves are tested over the fake backend (firewall_test.cpp).

#include <gtest/gtest.h>

#include <string>

#include "../log_capture.h"
#include "platform/com_initializer.h"
#include "platform/firewall.h"

namespace {

bool anyLineContains(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(FirewallCom, CheckAnswersWithoutErrors) {
    COMInitializer com;
    ASSERT_GE(com.init(), 0);
    LogCapture log;
    bool allEnabled = true;
    const auto result = CheckFirewall(allEnabled);
    EXPECT_GE(result, 0) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
    RecordProperty("allEnabled", allEnabled ? "true" : "false");
}

TEST(FirewallCom, OpenRunsThroughAndLogsOnlyTheFirewallsAnswer) {
    COMInitializer com;
    ASSERT_GE(com.init(), 0);
    LogCapture log;
    OpenFirewall();
    // Both entries are added; a firewall that keeps them disabled (a user without
    // administrator rights, or Wine's stub) is reported, nothing else.
    for (const auto& line : log.lines())
        EXPECT_NE(line.find("Could not enable firewall application exception"), std::string::npos)
            << line;
    (void)anyLineContains;
}

}  // namespace
