/*
 * Checks how the updater picks and orders its servers, without any network. Most tests call plain
 * functions with tables of input; the server selection runs its task directly on a model filled by
 * hand. The parts build on one idea, that a server has one normalized URL: the check order and the
 * bounded list both use it to count a server once. A time of 9999 marks a server that did not
 * answer.
 */
#include "updater/tasks/server_tasks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "updater/tasks/server_order.h"
#include "updater/tasks/server_url.h"
#include "updater/tasks/version_check_tasks.h"

namespace {

using namespace updater::tasks;

// The near misses differ from "release" only in case, a trailing space or being empty, and "beta"
// is a plain other branch. All five give the same hashed product, so the branch's name does not
// enter the hash.
TEST(ProductForBranch, OnlyExactReleaseKeepsTheProduct) {
    const std::string expected =
        "0bad7625e6894bbd428df1178e436d4d";  // MD5 of "player-win_brumewell"
    EXPECT_EQ(productForBranch("player-win", "release"), "player-win");
    for (const char* branch : {"beta", "Release", "release ", "", "RELEASE"})
        EXPECT_EQ(productForBranch("player-win", branch), expected) << branch;
}

// A server that answered wins over any that did not; when none answered, the fallback.
TEST(SelectBestUpdateServer, FastestAnsweringServerWinsAndTiesGoToTheSmallerUrl) {
    // Equal times of 40 go to the smaller URL, but 39 beats 40 whatever the names are. A lone
    // server at 9999 loses to the fallback, so 9999 is not just a slow time.
    const struct {
        std::vector<std::pair<std::string, std::int64_t>> times;
        std::string chosen;
    } cases[] = {
        {{{"https://b", 40}, {"https://a", 40}}, "https://a"},
        {{{"https://b", 39}, {"https://a", 40}}, "https://b"},
        {{{"https://a", 9999}, {"https://z", 1900}}, "https://z"},
        {{{"https://only", 9999}}, "https://fallback"},
        {{{"https://c", 9999}, {"https://b", 9999}}, "https://fallback"},
    };
    for (const auto& c : cases) {
        updater::UpdaterSettings settings;
        settings.fallbackServerUrl = "https://fallback";
        // The model is new in each case, so times from an earlier row cannot take part.
        updater::UpdaterApi api(settings);
        for (const auto& [url, ms] : c.times)
            api.updateState.setServerSpeed(url, ms);
        SelectBestUpdateServer(&api).execute();
        EXPECT_EQ(api.updateState.getUpdateServer(), c.chosen);
    }
}

// A port is dropped only when it is the scheme's default: 443 goes from https, while 80 stays
// there and goes from http. Case is folded in scheme and host only, so "User@" is kept, and a
// slash that ends a query stays. Text that is no URL comes back unchanged.
TEST(NormalizedServerUrl, OneSpellingPerServer) {
    const struct {
        const char* url;
        const char* normalized;
    } cases[] = {
        {"https://mirror.example", "https://mirror.example"},
        {"HTTPS://Mirror.EXAMPLE", "https://mirror.example"},
        {"https://mirror.example/", "https://mirror.example"},
        {"https://mirror.example:443", "https://mirror.example"},
        {"https://mirror.example:443//", "https://mirror.example"},
        {"https://mirror.example:", "https://mirror.example"},
        {"https://mirror.example:8443/", "https://mirror.example:8443"},
        {"https://mirror.example:80", "https://mirror.example:80"},
        {"http://mirror.example:80/", "http://mirror.example"},
        // The path keeps its case; only its trailing slashes go.
        {"https://Mirror.example/Updates/", "https://mirror.example/Updates"},
        {"https://User@Mirror.example:443/", "https://User@mirror.example"},
        {"https://[::1]:443/", "https://[::1]"},
        {"https://[::1]:8443", "https://[::1]:8443"},
        {"https://Mirror.example/?a=B/", "https://mirror.example/?a=B/"},
        {"not a url", "not a url"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedServerUrl(c.url), c.normalized) << c.url;
        // Normalizing a normalized URL must change nothing, or two spellings of one server could
        // still differ after one pass.
        EXPECT_EQ(normalizedServerUrl(c.normalized), c.normalized) << c.url;  // one step
    }
}

// The chosen server, then the others that answered, fastest first, then the fallback; each
// once, however it is spelled.
TEST(VersionCheckOrder, ChosenThenAnsweredFastestFirstThenFallback) {
    const std::map<std::string, std::int64_t> times = {
        {"https://a", 300}, {"https://b", 100}, {"https://c", 9999}, {"https://d", 200}};
    const struct {
        const char* name;
        std::string chosen;
        std::map<std::string, std::int64_t> times;
        std::string fallback;
        std::vector<std::string> order;
    } cases[] = {
        {"all",
         "https://b",
         times,
         "https://f",
         {"https://b", "https://d", "https://a", "https://f"}},
        {"no list", "", {}, "https://f", {"https://f"}},
        {"none answered", "https://f", {{"https://c", 9999}}, "https://f", {"https://f"}},
        {"fallback listed",
         "https://b",
         {{"https://b", 5}, {"https://F/", 9}},
         "https://f",
         {"https://b", "https://F/"}},
        {"chosen by another spelling",
         "https://B:443",
         {{"https://b", 5}},
         "https://f",
         {"https://B:443", "https://f"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionCheckOrder(c.chosen, c.times, c.fallback), c.order) << c.name;
}

// Spellings of one server count once; a list over the bound keeps a sample that is not the
// head of the key order, and differs between runs.
TEST(BoundedServerList, DuplicatesCountOnceAndLongListsAreSampled) {
    EXPECT_EQ(boundedServerList({"https://m.example", "HTTPS://M.example:443/",
                                 "https://m.example/", "https://m.example:443", "https://n"}),
              (std::vector<std::string>{"https://m.example", "https://n"}));

    // Numbers from 1000 to 1999 have equal width, so the names sort as text in numeric order. The
    // last check relies on that.
    std::vector<std::string> servers;
    for (int i = 0; i < 1000; ++i)
        servers.push_back("https://m" + std::to_string(1000 + i) + ".example");
    std::set<std::string> everKept;
    // A name misses one even draw of 64 from 1000 with probability 0.936 and all 20 with about
    // 0.27, so some 730 different names are expected. The bound of 400 leaves ample room for
    // chance.
    for (int run = 0; run < 20; ++run) {
        const std::vector<std::string> kept = boundedServerList(servers);
        ASSERT_EQ(kept.size(), kMaxProbedServers);
        // A set drops repeats, so an equal size proves that no server was drawn twice.
        EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()).size(), kMaxProbedServers);
        everKept.insert(kept.begin(), kept.end());
    }
    // 20 samples of 64 out of 1000 reach far more than 64 names, and late ones among them.
    EXPECT_GT(everKept.size(), 400u);
    // Keeping just the head of the order would end at m1063 and fail here.
    EXPECT_GT(*everKept.rbegin(), "https://m1900.example");
}

}  // namespace
