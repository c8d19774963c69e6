// Whole update runs without a window, against dev-service mirrors on 127.0.0.1.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <vector>

#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/log_capture.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"
#include "updater/tasks/version_check_tasks.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Fault;

// Drives whole updater runs with a driver in place of the window, and judges them by the install
// folder, the reported error and the requests in the mirrors' output. A test publishes a release
// through the fixture, then may change the file list, the mirrors' behaviour or the install
// folder, and starts a RunDriver after that; its results are read once waitForEnd has returned.
// Tests with hand-written lists still publish first, so that the contents are stored on the
// mirror, and then replace the list with writeFileList. A list refused as a whole ends on the
// version check error, while a file that cannot be fetched or put in place ends on kUpdateError.
constexpr const char* kUpdateError =
    "Failed to update files, please check folder permissions and internet connection";

// Counts lines that contain the text, not occurrences within a line. The output grows over the
// life of the service, so a test with two runs must compare with an earlier count.
int countOutput(testing_support::DevService& service, const std::string& text) {
    int count = 0;
    for (const auto& line : service.output())
        count += line.find(text) != std::string::npos;
    return count;
}

class HeadlessRun : public ::testing::Test {
protected:
    // Sets the path without making the folder: tests that put nothing in it start from a first
    // installation. The install folder sits one level below scratch, so a name that climbs out
    // with ".." lands where a test can look for it.
    HeadlessRun() : install(fixture.scratch() / "install") {}

    // A fatal failure here makes gtest skip the test body, so no test runs against mirrors that
    // did not start.
    void SetUp() override { ASSERT_TRUE(fixture.started()); }

    updater::UpdaterSettings settings() const {
        updater::UpdaterSettings settings;
        settings.serviceBaseUrl = const_cast<ReleaseFixture&>(fixture).mirror(0).url();
        settings.fallbackServerUrl = const_cast<ReleaseFixture&>(fixture).mirror(0).url();
        settings.retryPause = std::chrono::milliseconds(20);  // counted, not timed
        if (unsignedLists_) {
            settings.manifestKeys.clear();
            settings.rootKeys.clear();
        }
        return settings;
    }

    // A hand-written list of entries with an MD5 only, which a signed list may not have: the
    // run checks no signature, as a build without keys.
    void writeUnsignedList(const std::string& filesJson) {
        fixture.setSigningKey({});
        fixture.writeFileList(filesJson);
        unsignedLists_ = true;
    }

    bool unsignedLists_ = false;

    // About 50 files in subfolders, the player among them.
    static std::map<std::string, ReleaseFile> release() {
        std::map<std::string, ReleaseFile> files;
        files["lib/Brumewell"] = {"#!/bin/sh\necho player\n", "0755"};
        files["config/user.cfg"] = {"volume=5\n"};
        for (int i = 0; i < 48; ++i) {
            // Sizes run from 100 bytes (i = 0) to 1839 (i = 47). Letters repeat after 26 files,
            // but the lengths then differ: file0 has 100 times 'a', file26 has 1062. No two
            // contents are equal, so a mix-up between files shows.
            files["data/set" + std::to_string(i % 4) + "/file" + std::to_string(i) + ".bin"] = {
                std::string(100 + i * 37, static_cast<char>('a' + i % 26))};
        }
        return files;
    }

    void expectInstalled(const std::map<std::string, ReleaseFile>& files) {
        for (const auto& [path, file] : files) {
            if (path == "config/user.cfg")
                continue;
            EXPECT_EQ(testing_support::readFile(install / path), file.content) << path;
        }
    }

    // Must stay declared before install: members are initialised in this order, and the
    // constructor takes install from fixture.scratch().
    ReleaseFixture fixture{2};
    fs::path install;
};

TEST_F(HeadlessRun, BringsTheFolderToTheReleaseFromTheFasterMirror) {
    const auto files = release();
    ASSERT_TRUE(
        fixture.publish(files, "release", {"config/*.cfg"}, {"old/stale.dat", "old/gone.dat"}));
    int index = 0;
    for (const auto& [path, file] : files) {
        if (index < 15)
            testing_support::writeFile(install / path, file.content);  // right
        else if (index < 25)
            testing_support::writeFile(install / path, "stale content");  // wrong
        ++index;                                                          // the rest missing
    }
    testing_support::writeFile(install / "config/user.cfg",
                               "volume=11\n");  // may be modified: kept
    testing_support::writeFile(install / "old/stale.dat", "x");
    testing_support::writeFile(install / "mine.txt", "not the release's");
    testing_support::writeFile(install / "Q1w2E3r4T5.download", "left by a killed run");
    // Mirror 0 answers its probe late: mirror 1 must be chosen.
    ASSERT_TRUE(fixture.mirror(0).setFaults({Fault("/").delayed(0.8).times(3)}));

    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), "");
    EXPECT_EQ(driver.upToDateCount(), 1);
    EXPECT_EQ(driver.updaterApi().updateState.getUpdateServer(), fixture.mirror(1).url());
    EXPECT_EQ(driver.updaterApi().updateState.getProgressPercent(), 100u);

    expectInstalled(files);
    EXPECT_EQ(testing_support::readFile(install / "config/user.cfg"), "volume=11\n");
    EXPECT_FALSE(fs::exists(install / "old/stale.dat"));
    EXPECT_FALSE(fs::exists(install / "old/gone.dat"));
    EXPECT_EQ(testing_support::readFile(install / "mine.txt"), "not the release's");
    EXPECT_FALSE(fs::exists(install / "Q1w2E3r4T5.download"));
    struct stat info {};
    ASSERT_EQ(stat((install / "lib/Brumewell").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_GT(driver.bytesReceived(), 0u);
}

TEST_F(HeadlessRun, ASecondRunFindsEverythingUpToDate) {
    const auto files = release();
    ASSERT_TRUE(fixture.publish(files));
    {
        // The inner block destroys the first driver before the second is made, so the two never
        // exist at once over one folder.
        RunDriver first(settings(), install);
        first.start();
        ASSERT_TRUE(first.waitForEnd());
        ASSERT_EQ(first.error(), "");
    }
    // Taken after the first run has ended, because the mirror's output keeps the first run's
    // downloads too.
    const int downloadsBefore = countOutput(fixture.mirror(0), "GET /files/");
    RunDriver second(settings(), install);
    second.start();
    ASSERT_TRUE(second.waitForEnd());
    EXPECT_EQ(second.error(), "");
    EXPECT_EQ(second.upToDateCount(), 1);
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET /files/"), downloadsBefore);
    expectInstalled(files);
}

TEST_F(HeadlessRun, RecoversFromTransientFaults) {
    const auto files = release();
    ASSERT_TRUE(fixture.publish(files));
    fixture.mirror(1).stop();  // a mirror down
    ASSERT_TRUE(fixture.mirror(0).setFaults(
        {Fault("/updater/").withStatus(500).times(2), Fault("/files/data/").corrupted().times(3)}));
    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), "");
    EXPECT_EQ(driver.updaterApi().updateState.getUpdateServer(), fixture.mirror(0).url());
    // The signature comes first and takes the two faults; the list is asked for once.
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET /updater/check_update.json.sig?"), 3);
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET /updater/check_update.json?"), 1);
    expectInstalled(files);
}

TEST_F(HeadlessRun, AVersionCheckThatNeverAnswersShowsTheError) {
    ASSERT_TRUE(fixture.publish(release()));
    // Without times() the fault does not wear off, so retries cannot get past it. Both mirrors
    // need it, or the run could succeed through the other one.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(fixture.mirror(i).setFaults({Fault("/updater/").withStatus(503)}));
    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), updater::tasks::kVersionCheckError);
}

TEST_F(HeadlessRun, AnEmptyServerListGoesOnWithTheFallback) {
    ASSERT_TRUE(fixture.publish({{"a.txt", {"a"}}}));
    testing_support::writeFile(fixture.tree() / "api/v1/update_servers_list.json",
                               R"({"status": 1, "response": {"servers": []}})");
    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), "");
    EXPECT_EQ(testing_support::readFile(install / "a.txt"), "a");
}

// Hand-written lists: what a hostile or broken service might send.
std::string entry(const std::string& name, const std::string& url, const std::string& md5) {
    // The values are pasted in without escaping. The closing brace must remain the last character,
    // since strongEntry removes it to add more fields.
    return R"({"filename": ")" + name + R"(", "url": ")" + url + R"(", "md5": ")" + md5 +
           R"(", "may_be_modified": false, "may_be_removed": false, "should_be_removed": false, "access_mode": "0644"})";
}

TEST_F(HeadlessRun, NamesOutsideTheFolderAreRefusedWithoutTouchingTheDisk) {
    ASSERT_TRUE(fixture.publish({{"good.txt", {"good"}}}));
    const std::string url = fixture.mirror(0).url() + "/files/";
    const std::string md5 = md5Of("evil");
    writeUnsignedList("[" + entry("../escape.txt", url, md5) + "," +
                      entry("/tmp/brumewell-abs-escape", url, md5) + "," +
                      entry("a/../../b", url, md5) + "]");
    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), kUpdateError);
    EXPECT_FALSE(fs::exists(fixture.scratch() / "escape.txt"));
    EXPECT_FALSE(fs::exists(fixture.scratch() / "b"));
    EXPECT_FALSE(fs::exists("/tmp/brumewell-abs-escape"));
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET /files/"), 0);
}

// Builds the address under which a published content is stored: an MD5 starting with "ab" gives
// /files/ab/ followed by the full MD5. The content must have been published before.
std::string storedUrl(ReleaseFixture& fixture, const std::string& content) {
    return fixture.mirror(0).url() + "/files/" + md5Of(content).substr(0, 2) + "/" + md5Of(content);
}

// Links in the installation never lead a write or a removal outside it: a download below a
// linked folder is refused (the run ends on the update error), a removal through it too,
// and a link to a file is replaced by the file itself.
TEST_F(HeadlessRun, LinksInTheFolderNeverLeadOutside) {
    ASSERT_TRUE(fixture.publish({{"a.bin", {"fresh"}}}));
    const fs::path outside = fixture.scratch() / "elsewhere";
    testing_support::writeFile(outside / "victim.txt", "outside");
    testing_support::writeFile(outside / "old.bin", "outside");
    fs::create_directories(install / "lib");
    fs::create_directory_symlink(outside, install / "data");
    fs::create_symlink(outside / "victim.txt", install / "lib" / "linked.txt");
    auto removal = [](const std::string& name) {
        return R"({"filename": ")" + name + R"(", "should_be_removed": true})";
    };
    writeUnsignedList("[" + entry("data/a.bin", storedUrl(fixture, "fresh"), md5Of("fresh")) + "," +
                      entry("lib/linked.txt", storedUrl(fixture, "fresh"), md5Of("fresh")) + "," +
                      removal("data/old.bin") + "]");
    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), kUpdateError);
    std::set<fs::path> outsideNow;
    for (const auto& item : fs::directory_iterator(outside))
        outsideNow.insert(item.path().filename());
    EXPECT_EQ(outsideNow, (std::set<fs::path>{"victim.txt", "old.bin"}));
    EXPECT_EQ(testing_support::readFile(outside / "victim.txt"), "outside");
    EXPECT_EQ(testing_support::readFile(outside / "old.bin"), "outside");
    // The one download that is safe may or may not have finished before the error.
    if (!fs::is_symlink(install / "lib" / "linked.txt")) {
        EXPECT_EQ(testing_support::readFile(install / "lib" / "linked.txt"), "fresh");
    }
}

// A verified file that cannot take its place (a folder of that name, a name component the
// file system refuses, a file where a folder must be) fails the run with the update error,
// and the old file stays where it was.
TEST_F(HeadlessRun, AFileThatCannotTakeItsPlaceFailsTheRun) {
    ASSERT_TRUE(fixture.publish({{"x", {"fresh"}}}));
    const std::string url = storedUrl(fixture, "fresh");
    const std::string md5 = md5Of("fresh");
    const std::vector<std::string> names = {"folder", std::string(300, 'n') + "/x", "file/x"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 20));
        fs::remove_all(install);
        testing_support::writeFile(install / "folder" / "inside.txt", "kept");
        testing_support::writeFile(install / "file", "old");
        writeUnsignedList("[" + entry(name, url, md5) + "]");
        RunDriver driver(settings(), install);
        driver.start();
        ASSERT_TRUE(driver.waitForEnd());
        EXPECT_EQ(driver.error(), kUpdateError);
        EXPECT_EQ(testing_support::readFile(install / "folder" / "inside.txt"), "kept");
        EXPECT_EQ(testing_support::readFile(install / "file"), "old");
        for (const auto& item : fs::directory_iterator(install))
            EXPECT_NE(item.path().extension(), ".download") << item.path();
    }
}

// Two entries naming one file would race each other's downloads: the list is refused. So is
// one naming a file (or a folder) in two spellings of case, which are one file on a case-blind
// file system, on every system. The log line shows it is refused for that, not as unreadable
// JSON.
TEST_F(HeadlessRun, ListsNamingAFileTwiceAreRefused) {
    ASSERT_TRUE(fixture.publish({{"one", {"one"}}, {"two", {"two"}}}));
    // JSON texts: a backslash is escaped.
    const struct {
        const char* second;
        const char* line;
    } cases[] = {
        {"lib/a.dll", "the file list names a file twice: "},
        {"lib/./a.dll", "the file list names a file twice: "},
        {"lib\\\\a.dll", "the file list names a file twice: "},
        {"lib/A.DLL", "two spellings of case: lib/a.dll and lib/A.DLL"},
        {"LIB/b.dll", "two spellings of case: lib and LIB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        writeUnsignedList("[" + entry("lib/a.dll", storedUrl(fixture, "one"), md5Of("one")) + "," +
                          entry(c.second, storedUrl(fixture, "two"), md5Of("two")) + "]");
        testing_support::clearCapturedLog();
        RunDriver driver(settings(), install);
        driver.start();
        ASSERT_TRUE(driver.waitForEnd());
        EXPECT_EQ(driver.error(), updater::tasks::kVersionCheckError);
        EXPECT_TRUE(testing_support::logContains(c.line));
        EXPECT_EQ(countOutput(fixture.mirror(0), "GET /files/"), 0);
        EXPECT_FALSE(fs::exists(install / "lib"));
    }
}

// A list naming a file the updater makes or sweeps itself is refused whole, like a
// duplicate: nothing is downloaded, the updater's own file stays as it was.
TEST_F(HeadlessRun, ListsNamingTheUpdatersOwnFilesAreRefused) {
    ASSERT_TRUE(fixture.publish({{"one", {"one"}}}));
    for (const char* name : {"updater.lock", "Q1w2E3r4T5.download",
                             "0123456789abcdef0123456789ABCDEF.download", "lib/old.dll.remove"}) {
        SCOPED_TRACE(name);
        testing_support::writeFile(install / "updater.lock", "");
        writeUnsignedList("[" + entry("a.txt", storedUrl(fixture, "one"), md5Of("one")) + "," +
                          entry(name, storedUrl(fixture, "one"), md5Of("one")) + "]");
        RunDriver driver(settings(), install);
        driver.start();
        ASSERT_TRUE(driver.waitForEnd());
        EXPECT_EQ(driver.error(), updater::tasks::kVersionCheckError);
        EXPECT_EQ(countOutput(fixture.mirror(0), "GET /files/"), 0);
        EXPECT_FALSE(fs::exists(install / "a.txt"));
        EXPECT_EQ(testing_support::readFile(install / "updater.lock"), "");
    }
}

// An entry with a size and a SHA-256: what the mirror serves must have both, whatever its MD5.
std::string strongEntry(const std::string& name, const std::string& url, const std::string& md5,
                        std::size_t size, const std::string& sha256) {
    std::string text = entry(name, url, md5);
    // Takes off the closing brace, so that the text ending in "0644"} goes on as "0644", "size":
    // 5, "sha256": "..." and is closed again.
    text.pop_back();
    return text + R"(, "size": )" + std::to_string(size) + R"(, "sha256": ")" + sha256 + R"("})";
}

TEST_F(HeadlessRun, AFileWhoseSha256FailsIsNotInstalledWhateverItsMd5) {
    ASSERT_TRUE(fixture.publish({{"a.bin", {"fresh"}}}));
    testing_support::writeFile(install / "a.bin", "old");
    // The MD5 of the bytes served, but the SHA-256 of others.
    fixture.writeFileList("[" +
                          strongEntry("a.bin", storedUrl(fixture, "fresh"), md5Of("fresh"), 5,
                                      net::sha256Hex("fresh!")) +
                          "]");
    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), kUpdateError);
    EXPECT_EQ(testing_support::readFile(install / "a.bin"), "old");
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET /files/"), 10);
    for (const auto& item : fs::directory_iterator(install))
        EXPECT_NE(item.path().extension(), ".download") << item.path();
}

TEST_F(HeadlessRun, AnUpperCaseMd5FailsAfterTenAttempts) {
    ASSERT_TRUE(fixture.publish({{"a.txt", {"content"}}}));
    std::string md5 = md5Of("content");
    for (char& c : md5)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The stored copy's URL, as the publisher wrote it.
    const std::string stored = "/files/" + md5Of("content").substr(0, 2) + "/" + md5Of("content");
    writeUnsignedList("[" + entry("a.txt", fixture.mirror(0).url() + stored, md5) + "]");
    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), kUpdateError);
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + stored), 10);
    EXPECT_FALSE(fs::exists(install / "a.txt"));
    for (const auto& item : fs::directory_iterator(install))
        EXPECT_EQ(item.path().extension(), "") << item.path();  // no temporary file left
}

}  // namespace
