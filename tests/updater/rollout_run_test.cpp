// Whole runs against a branch that rolls a release out to a share of its installations:
// which installations take it, widening and halting, and mirrors that try to move an
// installation into or out of the rollout. Each installation's draw is fixed by the
// settings' test hook.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/log_capture.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "updater/tasks/rollout_state.h"
#include "updater/tasks/version_check_tasks.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

std::map<std::string, ReleaseFile> release(const std::string& content) {
    return {{"lib/Brumewell", {"player", "0755"}}, {"data/a.bin", {content}}};
}

class RolloutRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture_.started());
        ASSERT_TRUE(fixture_.publish(release("one")));
    }

    // One run of the installation named name with draw; the error it ended on ("" for none)
    // and, through installed(), what it holds.
    std::string run(const std::string& name, std::uint32_t draw) {
        updater::UpdaterSettings settings;
        settings.serviceBaseUrl = fixture_.mirror(0).url();
        settings.fallbackServerUrl = fixture_.mirror(0).url();
        settings.retryPause = std::chrono::milliseconds(20);
        settings.rolloutDraw = draw;
        RunDriver driver(settings, folder(name));
        driver.start();
        EXPECT_TRUE(driver.waitForCloseOrConsent()) << name;
        return driver.error();
    }
    fs::path folder(const std::string& name) const { return fixture_.scratch() / name; }
    std::string installed(const std::string& name) const {
        return readFile(folder(name) / "data/a.bin");
    }
    fs::path live() const {
        return publish::manifestPath(fixture_.tree(), "release", fixture_.product());
    }
    publish::ListEnvelope liveEnvelope() const {
        std::vector<publish::ManifestEntry> entries;
        publish::ListEnvelope envelope;
        EXPECT_TRUE(publish::readManifestJson(readFile(live()), entries, envelope));
        return envelope;
    }
    void rollOut(unsigned percent, const std::string& content) {
        fixture_.setRollout(percent);
        ASSERT_TRUE(fixture_.publish(release(content)));
        fixture_.setRollout(std::nullopt);
    }

    ReleaseFixture fixture_{1};
};

// At each share, an installation just inside takes the new release and one just outside
// keeps the previous one; at 100 % the release is simply live.
TEST_F(RolloutRun, TheShareDecidesWhichInstallationsTakeTheRelease) {
    struct Case {
        unsigned percent;
        std::uint32_t draw;
        bool takes;
    } cases[] = {{0, 0, false},    {10, 999, true},   {10, 1000, false}, {50, 0, true},
                 {50, 4999, true}, {50, 5000, false}, {100, 9999, true}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "install-" + std::to_string(n);
        const std::string content = "two-" + std::to_string(n++);
        ASSERT_EQ(run(name, c.draw), "");
        ASSERT_NE(installed(name), content);
        rollOut(c.percent, content);
        EXPECT_EQ(liveEnvelope().rollout.has_value(), c.percent < 100);
        EXPECT_EQ(run(name, c.draw), "") << c.percent << " % draw " << c.draw;
        EXPECT_EQ(installed(name) == content, c.takes) << c.percent << " % draw " << c.draw;
        if (c.percent < 100) {
            ASSERT_TRUE(fixture_.changeRollout(100));  // finished before the next case
        }
    }
}

// Widening brings more installations in; halting lets none join, while those that took the
// release keep it; a rollback brings every installation back.
TEST_F(RolloutRun, WideningHaltingAndRollingBack) {
    for (const auto& [name, draw] : {std::pair{"a", 300u}, {"b", 3000u}, {"c", 8000u}})
        ASSERT_EQ(run(name, draw), "");
    rollOut(10, "two");
    for (const auto& [name, draw] : {std::pair{"a", 300u}, {"b", 3000u}, {"c", 8000u}})
        ASSERT_EQ(run(name, draw), "") << name;
    EXPECT_EQ(installed("a"), "two");
    EXPECT_EQ(installed("b"), "one");
    EXPECT_EQ(updater::tasks::takenRolloutRelease(folder("a"), "release"),
              liveEnvelope().rollout->releaseId);

    ASSERT_TRUE(fixture_.changeRollout(50));
    ASSERT_EQ(run("b", 3000), "");
    ASSERT_EQ(run("c", 8000), "");
    EXPECT_EQ(installed("b"), "two");
    EXPECT_EQ(installed("c"), "one");

    ASSERT_TRUE(fixture_.changeRollout(std::nullopt));  // halted at 50 %
    EXPECT_TRUE(liveEnvelope().rollout->halted);
    ASSERT_EQ(run("d", 100), "");  // inside the share, but new: it does not join
    EXPECT_EQ(installed("d"), "one");
    ASSERT_EQ(run("a", 300), "");  // took it: keeps it
    ASSERT_EQ(run("b", 3000), "");
    EXPECT_EQ(installed("a"), "two");
    EXPECT_EQ(installed("b"), "two");

    publish::PublishOptions back;
    back.command = publish::Command::Rollback;
    back.out = fixture_.tree();
    back.branch = "release";
    back.product = fixture_.product();
    back.signingKey = testing_support::DevService::testCaFolder() / "signing-key.pem";
    std::ostringstream out;
    publish::Failure failure;
    ASSERT_TRUE(publish::runCommand(back, out, nullptr, failure)) << failure.message;
    EXPECT_FALSE(liveEnvelope().rollout);
    ASSERT_EQ(run("a", 300), "");
    EXPECT_EQ(installed("a"), "one");
    EXPECT_FALSE(updater::tasks::takenRolloutRelease(folder("a"), "release"));
}

// A mirror cannot move an installation into a rollout by serving the candidate as the live
// list, nor back to an earlier state of the rollout by replaying its live list.
TEST_F(RolloutRun, AMirrorCannotMoveAnInstallationIntoOrOutOfTheRollout) {
    ASSERT_EQ(run("outside", 9000), "");
    ASSERT_EQ(run("inside", 3000), "");
    rollOut(10, "two");
    const std::string tenPercent = readFile(live());
    const std::string tenPercentSignature = readFile(publish::signaturePath(live()));
    const fs::path candidate = fixture_.tree() / liveEnvelope().rollout->list;
    writeFile(live(), readFile(candidate));
    writeFile(publish::signaturePath(live()), readFile(publish::signaturePath(candidate)));
    testing_support::clearCapturedLog();
    EXPECT_EQ(run("outside", 9000), updater::tasks::kListNotVerifiedError);
    EXPECT_TRUE(testing_support::logContains("a rollout's candidate, served as"));
    EXPECT_EQ(installed("outside"), "one");

    writeFile(live(), tenPercent);
    writeFile(publish::signaturePath(live()), tenPercentSignature);
    ASSERT_TRUE(fixture_.changeRollout(50));
    ASSERT_EQ(run("inside", 3000), "");
    EXPECT_EQ(installed("inside"), "two");
    // The 10 % state again, which leaves the installation outside: an older list version.
    writeFile(live(), tenPercent);
    writeFile(publish::signaturePath(live()), tenPercentSignature);
    testing_support::clearCapturedLog();
    EXPECT_EQ(run("inside", 3000), updater::tasks::kListNotVerifiedError);
    EXPECT_TRUE(testing_support::logContains("an older list replayed"));
    EXPECT_EQ(installed("inside"), "two");
}

// A candidate whose bytes are not those the live list pins is refused, whoever signed it.
TEST_F(RolloutRun, ACandidateOtherThanTheOnePinnedIsRefused) {
    rollOut(50, "two");
    const fs::path candidate = fixture_.tree() / liveEnvelope().rollout->list;
    std::string text = readFile(candidate);
    text.insert(text.rfind('}'), " ");
    writeFile(candidate, text);
    testing_support::clearCapturedLog();
    EXPECT_EQ(run("inside", 100), updater::tasks::kListNotVerifiedError);
    EXPECT_TRUE(testing_support::logContains("is not the one the branch's list names"));
    EXPECT_FALSE(fs::exists(folder("inside") / "data/a.bin"));
}

// prune keeps the candidate the live list names, and its content, and removes those of the
// rollout's earlier states.
TEST_F(RolloutRun, PruneKeepsTheLiveCandidateOnly) {
    rollOut(10, "two");
    const fs::path tenPercent = fixture_.tree() / liveEnvelope().rollout->list;
    ASSERT_TRUE(fixture_.changeRollout(50));
    const fs::path fiftyPercent = fixture_.tree() / liveEnvelope().rollout->list;
    publish::PublishOptions prune;
    prune.command = publish::Command::Prune;
    prune.out = fixture_.tree();
    prune.keep = 1;
    std::ostringstream out;
    publish::Failure failure;
    ASSERT_TRUE(publish::runCommand(prune, out, nullptr, failure)) << failure.message;
    EXPECT_FALSE(fs::exists(tenPercent));
    EXPECT_FALSE(fs::exists(publish::signaturePath(tenPercent)));
    EXPECT_TRUE(fs::exists(fiftyPercent));
    ASSERT_EQ(run("inside", 100), "");
    EXPECT_EQ(installed("inside"), "two");
}

}  // namespace
