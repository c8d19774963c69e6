// promote and diff over one signed tree: a QA release made the release branch's without its
// build folder, and what a user holding one release downloads to reach the next.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "net/list_signature.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;
using testing_support::readFile;
using testing_support::writeFile;

// Drives publisher commands one after another on a temporary folder and checks the lists,
// signatures and printed JSON they leave. SetUp makes the signing keys first, because the options
// each test starts from point at them. Running a command hands back its text and failure instead
// of asserting, so a test can expect a refusal. The build, the tree and the keys lie in separate
// folders, so the build can be deleted while the signed tree stays usable.
class PromoteDiffTest : public testing::Test {
protected:
    void SetUp() override {
        Failure failure;
        ASSERT_TRUE(makeKeyPair(keys(), failure)) << failure.message;
    }
    // Fills in the same settings whichever command is asked for; a test then changes the fields
    // that matter to it.
    PublishOptions command(Command which, const std::string& branch) const {
        PublishOptions o;
        o.command = which;
        o.release = release();
        o.out = tree();
        o.branch = branch;
        o.filesUrl = "https://files.example";
        o.servers = {"https://mirror.example"};
        o.replace = true;
        o.quiet = true;
        o.signingKey = keys() / kPrivateKeyFileName;
        return o;
    }
    // Both output pointers may be null. When given, they are filled whether or not the command
    // succeeds.
    bool run(const PublishOptions& o, std::string* out = nullptr, Failure* failed = nullptr) {
        std::ostringstream text;
        Failure failure;
        const bool ok = runCommand(o, text, nullptr, failure);
        if (out)
            *out = text.str();
        if (failed)
            *failed = failure;
        return ok;
    }
    // Gives two results: the envelope is returned, and the files of the list go into entries.
    ListEnvelope envelopeOf(const fs::path& list, std::vector<ManifestEntry>& entries) const {
        ListEnvelope envelope;
        EXPECT_TRUE(readManifestJson(readFile(list), entries, envelope));
        return envelope;
    }
    fs::path release() const { return folder_.path() / "release"; }
    fs::path tree() const { return folder_.path() / "tree"; }
    fs::path keys() const { return folder_.path() / "keys"; }

    testing_support::TempFolder folder_;
};

TEST_F(PromoteDiffTest, PromoteWritesTheQaReleaseForTheReleaseBranch) {
    writeFile(release() / "a.txt", "one");
    PublishOptions first = command(Command::Publish, "release");
    first.releaseId = "1.0";
    ASSERT_TRUE(run(first));
    writeFile(release() / "a.txt", "two");
    PublishOptions qa = command(Command::Publish, "qa");
    qa.releaseId = "1.1-rc1";
    ASSERT_TRUE(run(qa));
    fs::remove_all(release());  // the build folder is gone

    PublishOptions promote = command(Command::Promote, "");
    promote.from = "qa";
    // For promote this field names the target branch, not a release id. The id of the promoted
    // release comes from the qa list, as the check for "1.1-rc1" below shows.
    promote.releaseId = "release";
    PublishOptions unsignedPromote = promote;
    // Only the key is taken away, so the refusal can be put down to the live release list being
    // signed already.
    unsignedPromote.signingKey.clear();
    Failure failure;
    EXPECT_FALSE(run(unsignedPromote, nullptr, &failure));  // the release branch is signed
    EXPECT_EQ(failure.code, ExitCode::BadRelease);
    EXPECT_NE(failure.message.find("branch release is signed"), std::string::npos);
    ASSERT_TRUE(run(promote));

    const fs::path live = manifestPath(tree(), "release");
    std::vector<ManifestEntry> entries, qaEntries;
    const ListEnvelope envelope = envelopeOf(live, entries);
    envelopeOf(manifestPath(tree(), "qa"), qaEntries);
    EXPECT_EQ(envelope.branch, "release");
    EXPECT_EQ(envelope.releaseId, "1.1-rc1");
    // Release 1.0 was version 1 of this branch, so the promoted list is version 2. The refused
    // attempt before it used up no number.
    EXPECT_EQ(envelope.version, 2u);
    ASSERT_EQ(entries.size(), 1u);
    // Equal MD5s show that the promoted list names the content published to qa, "two", although
    // the build folder no longer exists.
    EXPECT_EQ(entries[0].md5, qaEntries[0].md5);
    // The promoted list names another branch than the qa list, so its bytes differ and it needs a
    // signature of its own.
    EXPECT_EQ(net::checkListSignature(readFile(live), readFile(signaturePath(live)),
                                      {readFile(keys() / kPublicKeyFileName)}),
              net::ListSignature::kValid);
}

TEST_F(PromoteDiffTest, DiffCountsWhatAUserHoldingTheOlderReleaseDownloads) {
    std::string large(8 << 20, '\0');
    // Repeatable, varied bytes keep the parts of the file distinct, so the download estimate
    // cannot shrink merely because they are alike.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 2654435761u) >> 13);
    writeFile(release() / "data/large.pak", large);
    writeFile(release() / "small.txt", "small");
    writeFile(release() / "gone.txt", "gone");
    PublishOptions first = command(Command::Publish, "release");
    first.releaseId = "1.0";
    ASSERT_TRUE(run(first));
    // Five bytes replace five at offset 3145728, so the size stays 8388608 and nothing after the
    // edit shifts.
    large.replace(3 << 20, 5, "EDIT!");  // a few bytes in the middle of the large file
    writeFile(release() / "data/large.pak", large);
    writeFile(release() / "small.txt", "smaller");
    writeFile(release() / "new.txt", "new");
    fs::remove(release() / "gone.txt");
    PublishOptions second = command(Command::Publish, "release");
    second.releaseId = "1.1";
    ASSERT_TRUE(run(second));

    // No releases are named, so the output must show that diff chose the branch's last two, 1.0
    // and 1.1.
    PublishOptions diff = command(Command::Diff, "release");
    diff.json = true;
    std::string out;
    ASSERT_TRUE(run(diff, &out));
    EXPECT_NE(out.find(R"("from":"1.0","to":"1.1")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("added":["new.txt"])"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("changed":["data/large.pak","small.txt"])"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("removed":["gone.txt"])"), std::string::npos) << out;
    // Reads a number from the JSON text. The 3 covers two quotes and a colon, so for bytes_changed
    // 13 + 3 = 16 characters are skipped, and stoull stops at the first character that is not a
    // digit. A missing name gives 0.
    const auto number = [&](const std::string& name) {
        const std::size_t at = out.find("\"" + name + "\":");
        return at == std::string::npos ? 0 : std::stoull(out.substr(at + name.size() + 3));
    };
    // Changed and added files count at full size: 8388608 + 7 for "smaller" + 3 for "new" =
    // 8388618. The removed file adds nothing.
    EXPECT_EQ(number("bytes_changed"), large.size() + 7 + 3);
    // The edit touches one chunk or two (at most 256 KiB each) and the index itself.
    EXPECT_GT(number("bytes_download"), 10u);
    // The limit is 614400 bytes. Two full chunks take 524288, which leaves 90112 for the index and
    // the small files, far below the 8 MiB of a whole download.
    EXPECT_LT(number("bytes_download"), 600u * 1024);
}

}  // namespace
