// Every list of a branch names its product and branch and counts up over publish, rollback and
// resign; resign signs the same content again.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/list_signature.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_history.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;
using testing_support::readFile;
using testing_support::writeFile;

class ListVersionTest : public testing::Test {
protected:
    void SetUp() override {
        writeFile(release() / "bin/app", "binary");
        Failure failure;
        ASSERT_TRUE(makeKeyPair(keys(), failure)) << failure.message;
    }
    fs::path release() const { return folder_.path() / "release"; }
    fs::path tree() const { return folder_.path() / "tree"; }
    fs::path keys() const { return folder_.path() / "keys"; }
    fs::path live(const std::string& branch = "release") const {
        return manifestPath(tree(), branch);
    }

    PublishOptions command(Command which, const std::string& branch = "release") const {
        PublishOptions o;
        o.command = which;
        o.release = release();
        o.out = tree();
        o.branch = branch;
        o.filesUrl = "https://files.example";
        o.servers = {"https://mirror.example"};
        o.replace = true;
        o.quiet = true;
        return o;
    }
    PublishOptions signedBy(PublishOptions o) const {
        o.signingKey = keys() / kPrivateKeyFileName;
        return o;
    }
    // The run's --json summary; fails the test when the run fails.
    std::string run(PublishOptions o) {
        o.json = true;
        std::ostringstream out;
        Failure failure;
        EXPECT_TRUE(runCommand(o, out, nullptr, failure)) << failure.message;
        return out.str();
    }
    ListEnvelope envelopeOf(const fs::path& list, std::vector<ManifestEntry>* entries = nullptr) {
        std::vector<ManifestEntry> read;
        ListEnvelope envelope;
        EXPECT_TRUE(readManifestJson(readFile(list), read, envelope)) << list;
        if (entries)
            *entries = read;
        return envelope;
    }
    bool liveIsSigned(const std::string& branch = "release") {
        return net::checkListSignature(
                   readFile(live(branch)), readFile(signaturePath(live(branch))),
                   {readFile(keys() / kPublicKeyFileName)}) == net::ListSignature::kValid;
    }

    testing_support::TempFolder folder_;
};

TEST_F(ListVersionTest, CountsUpOverPublishRollbackAndResignPerBranch) {
    const struct {
        const char* what;
        PublishOptions options;
        const char* releaseId;  // the live list's afterwards
        std::uint64_t version;
    } steps[] = {
        {"first publish, unsigned",
         [&] {
             PublishOptions o = command(Command::Publish);
             o.releaseId = "v1";
             return o;
         }(),
         "v1", 1},
        {"second publish, signed",
         [&] {
             PublishOptions o = signedBy(command(Command::Publish));
             o.releaseId = "v2";
             return o;
         }(),
         "v2", 2},
        {"rollback, signed again", signedBy(command(Command::Rollback)), "v1", 3},
        {"resign", signedBy(command(Command::Resign)), "v1", 4},
        {"rollback to v2 without a key: its stored list, as signed",
         [&] {
             PublishOptions o = command(Command::Rollback);
             o.releaseId = "v2";
             o.unsignedLists = true;
             return o;
         }(),
         "v2", 2},
        {"rollback without a key: v1's newest copy, the resign's",
         [&] {
             PublishOptions o = command(Command::Rollback);
             o.unsignedLists = true;
             return o;
         }(),
         "v1", 4},
        {"publish after all that",
         [&] {
             PublishOptions o = command(Command::Publish);
             o.releaseId = "v3";
             o.unsignedLists = true;
             return o;
         }(),
         "v3", 5},
    };
    for (const auto& step : steps) {
        writeFile(release() / "version.txt", step.releaseId);
        const std::string summary = run(step.options);
        // A signed list put back as it was is below the branch's highest version: said so.
        const bool below = step.options.command == Command::Rollback &&
                           step.options.signingKey.empty() && step.version < 4;
        EXPECT_EQ(
            summary.find("updaters that recorded a later list refuse it") != std::string::npos,
            below)
            << step.what << ": " << summary;
        const ListEnvelope envelope = envelopeOf(live());
        EXPECT_EQ(envelope.product, "player-win") << step.what;
        EXPECT_EQ(envelope.branch, "release") << step.what;
        EXPECT_EQ(envelope.releaseId, step.releaseId) << step.what;
        EXPECT_EQ(envelope.version, step.version) << step.what;
        if (!step.options.signingKey.empty()) {
            EXPECT_TRUE(liveIsSigned()) << step.what;
            EXPECT_TRUE(envelope.published) << step.what;
        }
    }
    // Another branch counts on its own and names the base product, not the form the updater
    // sends for it.
    PublishOptions beta = signedBy(command(Command::Publish, "beta 2"));
    beta.releaseId = "b1";
    run(beta);
    const ListEnvelope betaEnvelope = envelopeOf(live("beta 2"));
    EXPECT_EQ(betaEnvelope.product, "player-win");
    EXPECT_EQ(betaEnvelope.branch, "beta 2");
    EXPECT_EQ(betaEnvelope.version, 1u);
    EXPECT_TRUE(liveIsSigned("beta 2"));
}

// Same entries and release id, a new version, publication time and expiry; in the history
// under the same id, signature first; the release before it is still the one rollback finds.
TEST_F(ListVersionTest, ResignKeepsTheContentAndItsExpiryPeriod) {
    PublishOptions first = signedBy(command(Command::Publish));
    first.releaseId = "v1";
    run(first);
    writeFile(release() / "more.txt", "more");
    PublishOptions second = first;
    second.releaseId = "v2";
    second.expiresInSeconds = 2 * 86400;
    run(second);
    std::vector<ManifestEntry> before, after;
    const ListEnvelope was = envelopeOf(live(), &before);

    PublishOptions resign = signedBy(command(Command::Resign));
    resign.dryRun = true;
    const std::string listBefore = readFile(live());
    EXPECT_NE(run(resign).find("\"version\":3"), std::string::npos);
    EXPECT_EQ(readFile(live()), listBefore);  // a dry run writes nothing

    resign.dryRun = false;
    const std::string summary = run(resign);
    const ListEnvelope now = envelopeOf(live(), &after);
    EXPECT_EQ(now.version, 3u);
    EXPECT_EQ(now.releaseId, "v2");
    EXPECT_EQ(manifestJson(after), manifestJson(before));
    ASSERT_TRUE(now.published && now.expires && was.published);
    EXPECT_GE(*now.published, *was.published);
    EXPECT_EQ(*now.expires - *now.published, 2u * 86400);  // the period it had
    EXPECT_TRUE(liveIsSigned());
    EXPECT_NE(summary.find("\"warnings\":[]"), std::string::npos) << summary;
    const std::vector<HistoryEntry> history = readHistory(historyFolder(tree(), "release"));
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[2].id, "v2");
    EXPECT_EQ(readFile(history[2].path), readFile(live()));
    EXPECT_EQ(readFile(signaturePath(history[2].path)), readFile(signaturePath(live())));

    resign.expiresInSeconds = 86400;
    run(resign);
    const ListEnvelope shorter = envelopeOf(live());
    EXPECT_EQ(shorter.version, 4u);
    EXPECT_EQ(*shorter.expires - *shorter.published, 86400u);

    // Two copies of v2 in the history; the release before it is still v1.
    PublishOptions back = signedBy(command(Command::Rollback));
    run(back);
    EXPECT_EQ(envelopeOf(live()).releaseId, "v1");
    EXPECT_EQ(envelopeOf(live()).version, 5u);

    // prune keeps one copy per kept release: v2's newest, and v1 (live); v2's two older go.
    PublishOptions prune = command(Command::Prune);
    prune.keep = 1;
    run(prune);
    const std::vector<HistoryEntry> kept = readHistory(historyFolder(tree(), "release"));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, "v1");
    EXPECT_EQ(kept[1].id, "v2");
    EXPECT_EQ(envelopeOf(kept[1].path).version, 4u);
}

TEST_F(ListVersionTest, ResignRefusesWhatItCannotSign) {
    PublishOptions resign = signedBy(command(Command::Resign));
    std::ostringstream out;
    Failure failure;
    fs::create_directories(tree());
    EXPECT_FALSE(runCommand(resign, out, nullptr, failure));  // not a tree
    EXPECT_EQ(failure.code, ExitCode::BadRelease);
    run(command(Command::Publish));
    resign.branch = "beta";
    EXPECT_FALSE(runCommand(resign, out, nullptr, failure));
    EXPECT_EQ(failure.code, ExitCode::BadRelease);
    EXPECT_NE(failure.message.find("branch beta is not published"), std::string::npos);
    resign.branch = "release";
    resign.signingKey = keys() / kPublicKeyFileName;
    EXPECT_FALSE(runCommand(resign, out, nullptr, failure));
    EXPECT_EQ(failure.code, ExitCode::Usage);
    // A list of an older version of this tool, without SHA-256: signing it would make a list
    // every updater with keys refuses.
    resign.signingKey = keys() / kPrivateKeyFileName;
    std::vector<ManifestEntry> entries;
    ListEnvelope envelope;
    ASSERT_TRUE(readManifestJson(readFile(live()), entries, envelope));
    const std::string published = readFile(live());
    entries[0].sha256.clear();
    writeFile(live(), manifestJson(entries, envelope));
    EXPECT_FALSE(runCommand(resign, out, nullptr, failure));
    EXPECT_EQ(failure.code, ExitCode::BadRelease);
    EXPECT_NE(failure.message.find("bin/app has no size and SHA-256"), std::string::npos)
        << failure.message;
    writeFile(live(), published);
    // A damaged list of the branch leaves its next version unknown: nothing is signed.
    writeFile(historyFolder(tree(), "release") / "000009.v9.json", "{");
    const std::string listBefore = readFile(live());
    EXPECT_FALSE(runCommand(resign, out, nullptr, failure));
    EXPECT_NE(failure.message.find("000009.v9.json is not a file list"), std::string::npos)
        << failure.message;
    EXPECT_EQ(readFile(live()), listBefore);
}

// A signed branch is not made unsigned by a command that forgets the key: publish and
// rollback without --signing-key are refused, naming the branch, and change nothing; with
// --unsigned they go ahead. A branch never signed takes unsigned lists as before.
TEST_F(ListVersionTest, ASignedBranchRefusesAnUnsignedListUnlessToldSo) {
    run(command(Command::Publish, "qa"));  // unsigned from the start: no refusal
    PublishOptions first = signedBy(command(Command::Publish));
    first.releaseId = "v1";
    run(first);
    writeFile(release() / "version.txt", "v2");
    const std::string before = readFile(live());
    PublishOptions second = command(Command::Publish);
    second.releaseId = "v2";
    struct Case {
        const char* what;
        PublishOptions options;
    };
    PublishOptions rollback = command(Command::Rollback);
    rollback.releaseId = "v1";
    for (const Case& c : {Case{"publish", second}, Case{"rollback", rollback}}) {
        std::ostringstream out;
        Failure failure;
        EXPECT_FALSE(runCommand(c.options, out, nullptr, failure)) << c.what;
        EXPECT_EQ(failure.code, ExitCode::BadRelease) << c.what;
        EXPECT_NE(failure.message.find("branch release is signed"), std::string::npos)
            << failure.message;
        EXPECT_EQ(readFile(live()), before) << c.what;
    }
    second.unsignedLists = true;
    run(second);
    EXPECT_FALSE(fs::exists(signaturePath(live())));
    EXPECT_EQ(envelopeOf(live()).releaseId, "v2");
}

}  // namespace
