/*
 * Checks two small decisions of the server tasks: which product string a branch leads to, and
 * which server is picked from the measured times.
 */
#include "updater/tasks/server_tasks.h"

#include <gtest/gtest.h>

#include "updater/tasks/version_check_tasks.h"

namespace {

using namespace updater::tasks;

TEST(ProductForBranch, OnlyExactReleaseKeepsTheProduct) {
    const std::string expected =
        "0bad7625e6894bbd428df1178e436d4d";  // MD5 of "player-win_brumewell"
    EXPECT_EQ(productForBranch("player-win", "release"), "player-win");
    // All these names share one expected value, so the branch name itself does not enter the hash;
    // case and a trailing space count as differences.
    for (const char* branch : {"beta", "Release", "release ", "", "RELEASE"})
        EXPECT_EQ(productForBranch("player-win", branch), expected) << branch;
}

TEST(SelectBestUpdateServer, FastestWinsAndTiesGoToTheSmallerUrl) {
    const struct {
        std::vector<std::pair<std::string, std::int64_t>> times;
        std::string chosen;
    } cases[] = {
        {{{"https://b", 40}, {"https://a", 40}}, "https://a"},
        {{{"https://b", 39}, {"https://a", 40}}, "https://b"},
        {{{"https://only", 9999}}, "https://only"},
        {{{"https://c", 9999}, {"https://b", 9999}}, "https://b"},
    };
    for (const auto& c : cases) {
        updater::UpdaterApi api;
        // The tie rows enter the larger URL first, so being entered first cannot explain the win.
        for (const auto& [url, ms] : c.times)
            api.updateState.setServerSpeed(url, ms);
        SelectBestUpdateServer(&api).execute();
        EXPECT_EQ(api.updateState.getUpdateServer(), c.chosen);
    }
}

}  // namespace
