// The firewall of the Linux build's system, which has no per-application firewall. (The
// Windows build's real COM path is smoke-tested in windows/firewall_com_test.cpp.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "platform/firewall.h"

namespace {

// Everything is allowed, nothing is added.
TEST(SystemFirewallTest, AllowsBothAndOpensNothing) {
    LogCapture log;
    bool allEnabled = false;
    EXPECT_EQ(platform::CheckFirewall(allEnabled), platform::kOk);
    EXPECT_TRUE(allEnabled);
    platform::OpenFirewall();
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "I platform::OpenFirewall: no per-application firewall on this system, "
                  "nothing to add"});
}

}  // namespace
