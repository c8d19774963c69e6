#include "updater/tasks/file_functions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_names.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace updater::tasks;

constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";
constexpr const char* kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";
// The Windows build's runtime makes no symbolic links (and Windows only with a privilege).
constexpr const char* kNoLinks = "this system makes no symbolic links here: ";

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(Md5Check, ExactLowerCaseDigitsOnly) {
    const std::vector<char> abc = {'a', 'b', 'c'};
    EXPECT_TRUE(checkMd5(abc, kAbcMd5));
    EXPECT_FALSE(checkMd5(abc, "900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_FALSE(checkMd5(abc, std::string(kAbcMd5) + " "));
    EXPECT_TRUE(checkMd5({}, kEmptyMd5));
}

TEST(Md5Check, FilesAreHashedAndMissingOnesNeverMatch) {
    testing_support::TempFolder folder;
    write(folder.path() / "abc", "abc");
    EXPECT_TRUE(checkFileMD5(folder.path() / "abc", kAbcMd5));
    EXPECT_FALSE(checkFileMD5(folder.path() / "missing", kEmptyMd5));
    // A folder exists but cannot be read as a file: it counts as empty content.
    fs::create_directories(folder.path() / "dir");
    EXPECT_TRUE(checkFileMD5(folder.path() / "dir", kEmptyMd5));
}

TEST(RemoveFile, DeletesOrRenamesWhatCannotBeDeleted) {
    testing_support::TempFolder folder;
    const fs::path busy = folder.path() / "busy";
    // A non-empty folder cannot be deleted as a file can: it stands for a file in use.
    auto makeBusy = [](const fs::path& path) { write(path / "inside", "x"); };

    write(folder.path() / "plain", "x");
    EXPECT_TRUE(removeFile(folder.path() / "plain"));
    EXPECT_FALSE(fs::exists(folder.path() / "plain"));
    EXPECT_TRUE(removeFile(folder.path() / "never-there"));

    makeBusy(busy);
    write(folder.path() / "busy.remove", "older leftover");
    EXPECT_TRUE(removeFile(busy));
    EXPECT_FALSE(fs::exists(busy));
    EXPECT_TRUE(fs::exists(folder.path() / "busy.remove" / "inside"));  // took the name

    makeBusy(busy);  // the older leftover is busy too: one more suffix
    EXPECT_TRUE(removeFile(busy));
    EXPECT_TRUE(fs::exists(folder.path() / "busy.remove.remove" / "inside"));
}

TEST(RandomNames, TenCharactersOfTheAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = randomString(10);
        ASSERT_EQ(name.size(), 10u);
        ASSERT_TRUE(isTemporaryDownloadName(name + ".download")) << name;
        seen.insert(name);
    }
    EXPECT_GT(seen.size(), 990u);
    EXPECT_FALSE(isTemporaryDownloadName("abc.download"));
    EXPECT_FALSE(isTemporaryDownloadName("abcdefghi-.download"));
    EXPECT_FALSE(isTemporaryDownloadName("abcdefghij.downloads"));
}

// Two workers of a new pool (whose threads may reuse the ids of ended ones) must not draw
// the same names, or their downloads would share one temporary file.
TEST(RandomNames, DifferOnNewThreadsThatReuseIds) {
    for (int round = 0; round < 3; ++round) {
        std::string names[2];
        std::thread first([&] { names[0] = randomString(10); });
        std::thread second([&] { names[1] = randomString(10); });
        first.join();
        second.join();
        EXPECT_NE(names[0], names[1]) << round;
    }
}

TEST(InstallPath, StaysInsideTheFolder) {
    const fs::path root = "/install";
    const struct {
        const char* filename;
        const char* resolved;  // null: refused
    } cases[] = {
        {"Brumewell", "/install/Brumewell"},
        {"lib/data/a.bin", "/install/lib/data/a.bin"},
        {"lib\\data\\a.bin", "/install/lib/data/a.bin"},
        {"./x/../y", "/install/y"},
        {"lib/", "/install/lib"},
        {"a\\b\\.\\", "/install/a/b"},
        {"../escape.txt", nullptr},
        {"/abs/path", nullptr},
        {"\\abs\\path", nullptr},
        {"a/../../b", nullptr},
        {"..", nullptr},
        {".", nullptr},
        {"", nullptr},
        {"a/..", nullptr},
    };
    for (const auto& c : cases) {
        fs::path path;
        EXPECT_EQ(resolveInstallPath(root, c.filename, path), c.resolved != nullptr) << c.filename;
        if (c.resolved) {
            EXPECT_EQ(path, c.resolved) << c.filename;
        }
    }
}

// Links inside the folder must not lead a write outside: a link among the folders on the
// way, or the name itself a link to a folder, is refused; a link to a file is fine (the
// download replaces the link, never writes through it).
TEST(InstallPath, RefusesWaysThroughLinks) {
    testing_support::TempFolder scratch;
    const fs::path root = scratch.path() / "install";
    const fs::path outside = scratch.path() / "elsewhere";
    write(outside / "victim.txt", "outside");
    write(root / "real" / "file.txt", "inside");
    fs::create_directories(root / "lib");
    std::error_code error;
    fs::create_directory_symlink(outside, root / "data", error);
    if (error)
        GTEST_SKIP() << kNoLinks << error.message();
    fs::create_directory_symlink(outside, root / "lib" / "plugins");
    fs::create_symlink(outside / "victim.txt", root / "lib" / "file-link");
    fs::create_symlink(outside / "gone", root / "dangling");
    const struct {
        const char* filename;
        bool accepted;
    } cases[] = {
        {"data/a.bin", false},
        {"data", false},
        {"lib/plugins/x/y.dll", false},
        {"lib\\plugins\\y.dll", false},
        {"lib/plugins", false},
        {"lib/file-link/x", false},
        {"dangling/x", false},
        {"lib/file-link", true},
        {"dangling", true},
        {"real/file.txt", true},
        {"real/new/deeper.txt", true},
        {"lib/x/../plugins/z", false},
    };
    for (const auto& c : cases) {
        fs::path path;
        EXPECT_EQ(resolveInstallPath(root, c.filename, path), c.accepted) << c.filename;
    }
    // With a trailing separator the path would lead through the link to the file outside.
    fs::path path;
    ASSERT_TRUE(resolveInstallPath(root, "real/../lib/file-link/", path));
    EXPECT_EQ(path, root / "lib" / "file-link");
}

// The same refusals for a folder link the system made (the build makes it beside the tests):
// where the runtime cannot make links itself, this is the test that sees one.
TEST(InstallPath, RefusesWaysThroughAFolderLinkOfTheSystem) {
    const fs::path fixture = LINK_FIXTURE_PATH;
    if (fixture.empty())
        GTEST_SKIP() << kNoLinks << "the build could not make its folder link";
    const fs::path install = fixture / "install";
    ASSERT_TRUE(platform::isLink(install / "data"));
    EXPECT_FALSE(platform::isLink(fixture / "outside"));
    EXPECT_FALSE(platform::isLink(install / "missing"));
    fs::path path;
    EXPECT_FALSE(resolveInstallPath(install, "data/a.bin", path));
    EXPECT_FALSE(resolveInstallPath(install, "data", path));
    EXPECT_TRUE(resolveInstallPath(install, "a.bin", path));
}

TEST(InstallNames, DuplicatesAreNamesOfOneFile) {
    const bool caseBlind = platform::fileNameKey("A") == platform::fileNameKey("a");
    const struct {
        std::vector<std::string> names;
        const char* duplicate;  // null: none
    } cases[] = {
        {{"a.txt", "b.txt", "lib/a.txt"}, nullptr},
        {{"a.txt", "b.txt", "a.txt"}, "a.txt"},
        {{"lib/x.dll", "lib\\x.dll"}, "lib\\x.dll"},
        {{"lib/x.dll", "./lib//y/../x.dll"}, "./lib//y/../x.dll"},
        {{"dir", "dir/"}, "dir/"},
        // Linux names differ by case; Windows takes these for one file.
        {{"Data.bin", "data.bin"}, caseBlind ? "data.bin" : nullptr},
        {{"../x", "../x"}, nullptr},  // refused on their own, not as duplicates
    };
    for (const auto& c : cases) {
        std::string duplicate;
        EXPECT_EQ(findDuplicateName(c.names, duplicate), c.duplicate != nullptr) << c.names[0];
        if (c.duplicate) {
            EXPECT_EQ(duplicate, c.duplicate);
        }
    }
}

// Names the updater makes or sweeps itself make a list invalid, in every spelling that names
// the same file.
TEST(InstallNames, TheUpdatersOwnNamesAreReserved) {
    const bool caseBlind = platform::fileNameKey("A") == platform::fileNameKey("a");
    const struct {
        const char* filename;
        bool reserved;
    } cases[] = {
        {"updater.lock", true},
        {"./lib/../updater.lock", true},
        {"updater.lock/", true},
        {"UPDATER.LOCK", caseBlind},
        {"lib/updater.lock", false},  // the lock is the folder's own, at its top
        {"updater.lock.txt", false},
        {"test_file.txt", true},
        {"data/test_file.txt", false},
        {"Q1w2E3r4T5.download", true},
        {"Q1w2E3r4T5.DOWNLOAD", caseBlind},
        {"lib/Q1w2E3r4T5.download", false},  // only the top is swept
        {"Q1w2E3r4T.download", false},
        {"Q1w2E3r4-5.download", false},
        {".brumewell-probe-Q1w2E3r4T5.tmp", true},
        {".brumewell-probe-Q1w2.tmp", false},
        {"a.remove", true},
        {"data/deep/b.dll.remove", true},  // the sweep walks every level
        {"lib\\c.remove.remove", true},
        {".remove", true},
        {"a.REMOVE", caseBlind},
        {"a.removed", false},
        {"a.remove/inside.txt", false},  // a folder of that name is walked, never deleted
        {"lib/Brumewell", false},
        {"../updater.lock", false},  // refused on its own as outside the folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(isReservedName(c.filename), c.reserved) << c.filename;

    std::string reserved;
    EXPECT_FALSE(findReservedName({"a.txt", "lib/b.dll"}, reserved));
    EXPECT_TRUE(findReservedName({"a.txt", "updater.lock", "b.remove"}, reserved));
    EXPECT_EQ(reserved, "updater.lock");
    EXPECT_TRUE(isFolderProbeName(makeFolderProbeName()));
}

// The old file goes only when the new one takes its place.
TEST(ReplaceFile, OldFileGoesOnlyWhenTheNewOneIsInPlace) {
    testing_support::TempFolder scratch;
    const fs::path root = scratch.path();
    auto temporary = [&] {
        write(root / "t.download", "new");
        return root / "t.download";
    };

    write(root / "old.txt", "old");
    EXPECT_TRUE(replaceFile(temporary(), root / "old.txt"));
    EXPECT_EQ(readText(root / "old.txt"), "new");
    EXPECT_FALSE(fs::exists(root / "old.txt.remove"));

    // A folder of that name, a name too long for the file system, a missing folder.
    write(root / "folder" / "inside.txt", "kept");
    const fs::path failing[] = {root / "folder", root / std::string(300, 'n'),
                                root / "old.txt" / "below"};
    for (const fs::path& target : failing) {
        const fs::path source = temporary();
        EXPECT_FALSE(replaceFile(source, target)) << target;
        EXPECT_FALSE(fs::exists(source)) << target;
    }
    EXPECT_EQ(readText(root / "folder" / "inside.txt"), "kept");
    EXPECT_EQ(readText(root / "old.txt"), "new");
    std::set<fs::path> left;
    for (const auto& entry : fs::directory_iterator(root))
        left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<fs::path>{"old.txt", "folder"}));
}

// A link in the file's place is replaced, never written through.
TEST(ReplaceFile, ALinkIsReplacedNotFollowed) {
    testing_support::TempFolder scratch;
    const fs::path root = scratch.path();
    write(root / "elsewhere.txt", "kept");
    std::error_code error;
    fs::create_symlink(root / "elsewhere.txt", root / "link.txt", error);
    if (error)
        GTEST_SKIP() << kNoLinks << error.message();
    write(root / "t.download", "new");
    EXPECT_TRUE(replaceFile(root / "t.download", root / "link.txt"));
    EXPECT_FALSE(fs::is_symlink(root / "link.txt"));
    EXPECT_EQ(readText(root / "link.txt"), "new");
    EXPECT_EQ(readText(root / "elsewhere.txt"), "kept");
}

TEST(AccessMode, OctalDigitsMaskedToRwxrXrX) {
    const struct {
        const char* text;
        bool valid;
        unsigned mode;
    } cases[] = {{"0755", true, 0755}, {"0644", true, 0644}, {"0777", true, 0755},
                 {"4755", true, 0755}, {"0666", true, 0644}, {"755", true, 0755},
                 {"", false, 0},       {"0x1ED", false, 0},  {"0758", false, 0},
                 {"00755", false, 0},  {"-755", false, 0}};
    for (const auto& c : cases) {
        unsigned mode = 0;
        EXPECT_EQ(parseAccessMode(c.text, mode), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(mode, c.mode) << c.text;
        }
    }
}

}  // namespace
