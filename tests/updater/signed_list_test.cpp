// Whole runs against mirrors whose file list is signed, or not, as the build expects.

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "net/manifest_keys.h"
#include "tests/support/file_text.h"
#include "tests/support/log_capture.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "updater/tasks/published_state.h"
#include "updater/tasks/version_check_tasks.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DevService;
using testing_support::readFile;
using testing_support::writeFile;

// Every file of folder (its lock aside, which the run takes before the version check) with
// its content.
std::map<std::string, std::string> contentOf(const fs::path& folder) {
    // Keys are paths relative to folder with forward slashes, so two snapshots compare directly.
    // Folders are not recorded, so an added empty folder makes no difference. The folder must
    // exist, or the iterator throws.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        if (entry.is_regular_file() && name != "updater.lock")
            files[name] = readFile(entry.path());
    }
    return files;
}

// Counts lines, not occurrences: a line that holds the text twice still adds one.
int countOutput(DevService& service, const std::string& text) {
    int count = 0;
    for (const auto& line : service.output())
        count += line.find(text) != std::string::npos;
    return count;
}

// Whole seconds since the epoch, the scale on which the state file keeps publishing times.
std::uint64_t secondsNow() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

// The build's settings, with fixture's first mirror as service and fallback and quick retries.
updater::UpdaterSettings settingsFor(ReleaseFixture& fixture) {
    updater::UpdaterSettings settings;
    settings.serviceBaseUrl = fixture.mirror(0).url();
    settings.fallbackServerUrl = fixture.mirror(0).url();
    settings.retryPause = std::chrono::milliseconds(20);
    return settings;
}

// The fixture and the settings are references so that a hook's changes reach the publishing and
// the driver, which is built after both hooks ran.
struct RunSetup {
    ReleaseFixture& fixture;
    updater::UpdaterSettings& settings;
    fs::path install;
    fs::path list;  // the branch's live list in the tree
};

// Signs path again with the build's test key, as a publisher holding it would.
void signAgain(const fs::path& path) {
    publish::SigningKey key;
    publish::Failure failure;
    std::string signature;
    ASSERT_TRUE(key.load(DevService::testCaFolder() / "signing-key.pem", failure) &&
                key.sign(readFile(path), signature, failure))
        << failure.message;
    writeFile(publish::signaturePath(path), signature);
}

// The live list with its top-level member name set to value (a JSON text), signed again: a
// list the key's holder signed, but not for this run.
void editEnvelope(RunSetup& s, const char* name, const std::string& value) {
    rapidjson::Document list;
    list.Parse(readFile(s.list).c_str());
    ASSERT_TRUE(list.IsObject());
    rapidjson::Document member(&list.GetAllocator());
    member.Parse(value.c_str());
    ASSERT_FALSE(member.HasParseError()) << value;
    list.RemoveMember(name);
    list.AddMember(rapidjson::Value(name, list.GetAllocator()), member, list.GetAllocator());
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    list.Accept(writer);
    writeFile(s.list, text.GetString());
    signAgain(s.list);
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

void writeRecord(RunSetup& s, const std::string& line) {
    writeFile(s.install / updater::tasks::kPublishedStateFileName, line + "\n");
}

struct SignedListCase {
    const char* name;
    std::function<void(RunSetup&)> before;  // before publishing
    std::function<void(RunSetup&)> after;   // after publishing, before the run
    bool installs;
    const char* logged;  // what the refusal's log line says
    const char* error = updater::tasks::kListNotVerifiedError;
    // After the refusal, the list as published is served again and installs: the refused list
    // changed nothing that holds the genuine one back.
    bool recovers = true;
};

// googletest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const SignedListCase& c, std::ostream* out) {
    *out << c.name;
}

const std::map<std::string, ReleaseFile> kRelease = {{"lib/Brumewell", {"player", "0755"}},
                                                     {"data/a.bin", {"new a"}}};

constexpr std::uint64_t kDay = 24 * 60 * 60;

const SignedListCase kCases[] = {
    {"signed_right", nullptr, nullptr, true, ""},
    {"signature_missing", nullptr, [](RunSetup& s) { fs::remove(publish::signaturePath(s.list)); },
     false, "the file list's signature could not be fetched", updater::tasks::kVersionCheckError},
    {"one_byte_of_the_list_changed", nullptr,
     [](RunSetup& s) {
         std::string text = readFile(s.list);
         const std::size_t at = text.find("\"0644\"");
         ASSERT_NE(at, std::string::npos);
         text[at + 4] = '0';  // still a valid list, of mode 0640
         writeFile(s.list, text);
     },
     false, "the file list is not signed by a key of this build"},
    {"signed_by_a_key_not_compiled_in",
     [](RunSetup& s) {
         publish::Failure failure;
         ASSERT_TRUE(publish::makeKeyPair(s.fixture.scratch() / "stranger", failure))
             << failure.message;
         s.fixture.setSigningKey(s.fixture.scratch() / "stranger" / publish::kPrivateKeyFileName);
     },
     nullptr, false, "the file list is not signed by a key of this build",
     updater::tasks::kListNotVerifiedError, false},
    {"signed_by_the_second_key_compiled_in",
     [](RunSetup& s) { s.fixture.setSigningKey(DevService::testCaFolder() / "signing-key-2.pem"); },
     nullptr, true, ""},
    {"another_branchs_list", nullptr,
     [](RunSetup& s) {
         // The mirror answers the release branch's request with beta's signed list.
         ASSERT_TRUE(s.fixture.publish(kRelease, "beta"));
         const fs::path beta = s.fixture.tree() / "updater/check_update" /
                               updater::tasks::productForBranch(s.fixture.product(), "beta") /
                               "beta.json";
         fs::copy_file(beta, s.list, fs::copy_options::overwrite_existing);
         fs::copy_file(publish::signaturePath(beta), publish::signaturePath(s.list),
                       fs::copy_options::overwrite_existing);
     },
     false, "the file list is for the branch \"beta\", not \"release\""},
    {"another_products_list", nullptr,
     [](RunSetup& s) { editEnvelope(s, "product", quoted("player-other")); }, false,
     "the file list is for the product \"player-other\""},
    {"without_product_or_branch", nullptr,
     [](RunSetup& s) {
         editEnvelope(s, "product", "null");
         editEnvelope(s, "branch", "null");
     },
     false, "is of the wrong type"},
    {"published_before_the_floor", [](RunSetup& s) { s.settings.listFloor = secondsNow() + 3600; },
     nullptr, false, "before this build's floor", updater::tasks::kListNotVerifiedError, false},
    {"dated_two_days_ahead", nullptr,
     [](RunSetup& s) { editEnvelope(s, "published", std::to_string(secondsNow() + 2 * kDay)); },
     false, "more than a day ahead of this computer's clock"},
    {"version_lower_than_the_verified_one",
     [](RunSetup& s) { writeRecord(s, std::to_string(secondsNow() - 60) + ":100 release"); },
     nullptr, false, "is lower than the verified version 100",
     updater::tasks::kListNotVerifiedError, false},
    {"an_earlier_builds_record_of_a_later_time",
     [](RunSetup& s) { writeRecord(s, std::to_string(secondsNow() + 3600) + " release"); }, nullptr,
     false, "before the installed release", updater::tasks::kListNotVerifiedError, false},
    {"an_earlier_builds_record_far_ahead_of_the_clock",
     [](RunSetup& s) { writeRecord(s, std::to_string(secondsNow() + 3650 * kDay) + " release"); },
     nullptr, true, ""},
    {"expired", [](RunSetup& s) { s.fixture.setExpiresIn(-60); }, nullptr, false,
     "the file list expired", updater::tasks::kListNotVerifiedError, false},
    {"a_file_without_sha256", nullptr,
     [](RunSetup& s) {
         std::string text = readFile(s.list);
         const std::size_t at = text.find("\"sha256\"");
         ASSERT_NE(at, std::string::npos);
         text.replace(at, 8, "\"sha512\"");
         writeFile(s.list, text);
         signAgain(s.list);
     },
     false, "without a size and SHA-256"},
    {"no_key_compiled_in_and_no_signature",
     [](RunSetup& s) {
         s.settings.manifestKeys.clear();
         s.fixture.setSigningKey({});
     },
     nullptr, true, ""},
};

class SignedList : public ::testing::TestWithParam<SignedListCase> {};

TEST_P(SignedList, EndsAsTheSignatureAllows) {
    const SignedListCase& c = GetParam();
    ReleaseFixture fixture(1);
    ASSERT_TRUE(fixture.started());
    updater::UpdaterSettings settings = settingsFor(fixture);
    ASSERT_FALSE(settings.manifestKeys.empty()) << "the test build compiles in its test keys";
    RunSetup setup{fixture, settings, fixture.scratch() / "install",
                   publish::manifestPath(fixture.tree(), "release", fixture.product())};
    writeFile(setup.install / "data/a.bin", "old a");
    if (c.before)
        c.before(setup);
    ASSERT_TRUE(fixture.publish(kRelease));
    const std::string published = readFile(setup.list);
    const bool signedList = fs::exists(publish::signaturePath(setup.list));
    const std::string signature = signedList ? readFile(publish::signaturePath(setup.list)) : "";
    if (c.after)
        c.after(setup);
    const auto before = contentOf(setup.install);
    const std::uint64_t started = secondsNow();

    testing_support::clearCapturedLog();
    auto run = std::make_unique<RunDriver>(settings, setup.install);
    RunDriver& driver = *run;
    driver.start();
    ASSERT_TRUE(driver.waitForCloseOrConsent());
    const std::string listRequest = "GET /updater/check_update.json?";
    const std::string signatureRequest = "GET /updater/check_update.json.sig?";
    if (!c.installs) {
        EXPECT_EQ(driver.error(), c.error);
        // The signature comes first: the list itself is asked for only beside a signature.
        EXPECT_EQ(countOutput(fixture.mirror(0), signatureRequest), 3);  // the check's retries
        EXPECT_EQ(countOutput(fixture.mirror(0), listRequest),
                  fs::exists(publish::signaturePath(setup.list)) ? 3 : 0);
        EXPECT_EQ(contentOf(setup.install), before);  // no record changed, no byte written
        EXPECT_EQ(countOutput(fixture.mirror(0), "GET /files/"), 0);
        EXPECT_TRUE(testing_support::logContains(c.logged)) << c.logged;
        if (!c.recovers)
            return;
        writeFile(setup.list, published);
        writeFile(publish::signaturePath(setup.list), signature);
        run.reset();  // its folder lock goes with it
        RunDriver again(settings, setup.install);
        again.start();
        ASSERT_TRUE(again.waitForCloseOrConsent());
        EXPECT_EQ(again.error(), "");
        EXPECT_TRUE(again.closeRequested());
        EXPECT_EQ(readFile(setup.install / "data/a.bin"), "new a");
        return;
    }
    EXPECT_EQ(driver.error(), "");
    EXPECT_TRUE(driver.closeRequested());
    EXPECT_EQ(readFile(setup.install / "data/a.bin"), "new a");
    const fs::path state = setup.install / updater::tasks::kPublishedStateFileName;
    if (settings.manifestKeys.empty()) {
        // Today's run: no signature asked for, nothing of the updater's own left behind.
        EXPECT_EQ(countOutput(fixture.mirror(0), signatureRequest), 0);
        EXPECT_FALSE(fs::exists(state));
        return;
    }
    EXPECT_EQ(countOutput(fixture.mirror(0), signatureRequest), 1);
    const auto recorded = updater::tasks::readInstalledRecord(setup.install, "release");
    ASSERT_TRUE(recorded);
    EXPECT_GE(recorded->published + 5, started);
    EXPECT_LE(recorded->published, secondsNow());
    EXPECT_TRUE(recorded->version);
}

// The case names use only letters, digits and underscores because googletest accepts nothing else
// in a test's name.
INSTANTIATE_TEST_SUITE_P(Cases, SignedList, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A later run of the same installation accepts the list it installed, and a newer one; a
// newer list of another branch installed there does not make the default branch's older.
TEST(SignedListRecord, TheInstalledListAndANewerOneAreAccepted) {
    ReleaseFixture fixture(1);
    ASSERT_TRUE(fixture.started());
    updater::UpdaterSettings settings = settingsFor(fixture);
    const fs::path install = fixture.scratch() / "install";
    ASSERT_TRUE(fixture.publish(kRelease));
    for (int run = 0; run < 2; ++run) {
        RunDriver driver(settings, install);
        driver.start();
        ASSERT_TRUE(driver.waitForCloseOrConsent());
        EXPECT_EQ(driver.error(), "") << "run " << run;
    }
    ASSERT_TRUE(updater::tasks::writeInstalledRecord(install, "beta", {UINT64_MAX, UINT64_MAX}));
    std::map<std::string, ReleaseFile> next = kRelease;
    next["data/a.bin"].content = "newer a";
    ASSERT_TRUE(fixture.publish(next));
    RunDriver driver(settings, install);
    driver.start();
    ASSERT_TRUE(driver.waitForCloseOrConsent());
    EXPECT_EQ(driver.error(), "");
    EXPECT_EQ(readFile(install / "data/a.bin"), "newer a");
}

}  // namespace

namespace {

// The record is written when a list verifies, not when its install ends: an install of a
// newer list that is cut off does not let the older list in afterwards.
TEST(SignedListRecord, AnInstallCutOffAfterTheNewerListVerifiedKeepsTheOlderOneOut) {
    ReleaseFixture fixture(1);
    ASSERT_TRUE(fixture.started());
    updater::UpdaterSettings settings = settingsFor(fixture);
    const fs::path install = fixture.scratch() / "install";
    const fs::path list = publish::manifestPath(fixture.tree(), "release", fixture.product());
    ASSERT_TRUE(fixture.publish(kRelease));
    const std::string older = readFile(list);
    const std::string olderSignature = readFile(publish::signaturePath(list));
    std::map<std::string, ReleaseFile> next = kRelease;
    next["data/a.bin"].content = "newer a";
    ASSERT_TRUE(fixture.publish(next));
    ASSERT_TRUE(fixture.mirror(0).setFaults({testing_support::Fault("/files/").withStatus(500)}));
    {
        RunDriver driver(settings, install);
        driver.start();
        ASSERT_TRUE(driver.waitForCloseOrConsent());
        EXPECT_NE(driver.error(), "");
    }
    const auto recorded = updater::tasks::readInstalledRecord(install, "release");
    ASSERT_TRUE(recorded && recorded->version) << [] {
        std::string all;
        for (const std::string& line : testing_support::capturedLogLines())
            all += line + "\n";
        return all;
    }();

    ASSERT_TRUE(fixture.mirror(0).setFaults({}));
    writeFile(list, older);
    writeFile(publish::signaturePath(list), olderSignature);
    testing_support::clearCapturedLog();
    RunDriver driver(settings, install);
    driver.start();
    ASSERT_TRUE(driver.waitForCloseOrConsent());
    EXPECT_EQ(driver.error(), updater::tasks::kListNotVerifiedError);
    EXPECT_TRUE(testing_support::logContains("an older list replayed"));
    EXPECT_FALSE(fs::exists(install / "data/a.bin"));
    EXPECT_EQ(updater::tasks::readInstalledRecord(install, "release")->version, recorded->version);
}

}  // namespace

namespace {

// A build with root keys: the list keys come from the tree's keys document. A release
// engineer revokes a leaked list key and rotates the root with the publisher's commands, and
// an installation that trusted the old document follows both.
class SignedListKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        settings = settingsFor(fixture);
        settings.manifestKeys.clear();
        makeKeys("root");
        settings.rootKeys = {readFile(fixture.scratch() / "root" / publish::kPublicKeyFileName)};
    }

    void makeKeys(const std::string& name) {
        publish::Failure failure;
        ASSERT_TRUE(publish::makeKeyPair(fixture.scratch() / name, failure)) << failure.message;
    }
    fs::path privateKey(const std::string& name) const {
        return fixture.scratch() / name / publish::kPrivateKeyFileName;
    }
    fs::path publicKey(const std::string& name) const {
        return fixture.scratch() / name / publish::kPublicKeyFileName;
    }

    // The publisher's sign-keys (or rotate-root to newRoots), signed by roots.
    void signKeys(const std::vector<std::string>& roots, const std::vector<fs::path>& listKeys,
                  const std::vector<std::string>& newRoots = {}) {
        publish::PublishOptions options;
        options.command =
            newRoots.empty() ? publish::Command::SignKeys : publish::Command::RotateRoot;
        options.out = fixture.tree();
        options.quiet = true;
        for (const std::string& root : roots)
            options.rootKeys.push_back(privateKey(root));
        options.listKeys = listKeys;
        for (const std::string& root : newRoots)
            options.newRoots.push_back(publicKey(root));
        std::ostringstream out;
        publish::Failure failure;
        ASSERT_TRUE(publish::runCommand(options, out, nullptr, failure)) << failure.message;
    }

    std::string run() {
        testing_support::clearCapturedLog();
        RunDriver driver(settings, install);
        driver.start();
        EXPECT_TRUE(driver.waitForCloseOrConsent());
        return driver.error();
    }

    ReleaseFixture fixture{1};
    updater::UpdaterSettings settings;
    const fs::path install = fixture.scratch() / "install";
    const fs::path testKeys = DevService::testCaFolder();
};

TEST_F(SignedListKeys, ARevokedKeyIsRefusedAndARotatedRootFollowed) {
    const fs::path key1 = testKeys / "signing-key.pub.pem";
    const fs::path key2 = testKeys / "signing-key-2.pub.pem";
    ASSERT_TRUE(fixture.publish(kRelease));
    EXPECT_EQ(run(), updater::tasks::kVersionCheckError);  // no keys document yet
    EXPECT_TRUE(testing_support::logContains("the keys document could not be fetched"));

    signKeys({"root"}, {key1, key2});
    EXPECT_EQ(run(), "");
    EXPECT_TRUE(fs::exists(install / updater::tasks::kKeysStateFileName));

    // Key 1 leaked: the next document leaves it out, and a list it signs is refused.
    signKeys({"root"}, {key2});
    std::map<std::string, ReleaseFile> next = kRelease;
    next["data/a.bin"].content = "forged a";
    ASSERT_TRUE(fixture.publish(next));
    EXPECT_EQ(run(), updater::tasks::kListNotVerifiedError);
    EXPECT_TRUE(testing_support::logContains("not signed by a key of this build"));
    EXPECT_EQ(readFile(install / "data/a.bin"), "new a");

    // The root rotated; the old installation and a fresh one of the old build both follow,
    // and take a list signed by the key still valid.
    makeKeys("root-2");
    signKeys({"root"}, {key2}, {"root-2"});
    signKeys({"root-2"}, {key2});
    fixture.setSigningKey(testKeys / "signing-key-2.pem");
    next["data/a.bin"].content = "newer a";
    ASSERT_TRUE(fixture.publish(next));
    EXPECT_EQ(run(), "");
    EXPECT_EQ(readFile(install / "data/a.bin"), "newer a");
    fs::remove_all(install);
    EXPECT_EQ(run(), "");
    EXPECT_EQ(readFile(install / "data/a.bin"), "newer a");

    // A keys document whose roots' threshold is not met is refused whatever it names.
    fs::remove_all(install);
    settings.rootKeys.push_back(readFile(publicKey("root-2")));
    settings.rootThreshold = 2;
    EXPECT_EQ(run(), updater::tasks::kListNotVerifiedError);
    EXPECT_TRUE(testing_support::logContains("the keys document cannot be trusted"));
}

}  // namespace
