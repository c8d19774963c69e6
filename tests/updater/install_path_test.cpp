// The rules between the list's names and the disk, as one table of names: where each lands
// in a folder that holds links (or that it is refused), and whether it is one of the
// updater's own names. Then the lists: names of one file, and a folder link the system made.

#include "updater/tasks/install_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_names.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace updater::tasks;

// The Windows build's runtime makes no symbolic links (and Windows only with a privilege).
constexpr const char* kNoLinks = "this system makes no symbolic links here: ";

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool caseBlind() {
    return platform::fileNameKey("A") == platform::fileNameKey("a");
}

enum Reserved { kFree, kReserved, kReservedWhereCaseBlind };

struct NameCase {
    const char* filename;
    const char* resolved;  // below the folder; null: refused
    Reserved reserved;
    bool throughLinks;  // the row needs the folder's links
};

// In the folder: real/file.txt, lib/, and links data -> a folder outside, lib/plugins -> the
// same, lib/file-link -> a file outside, dangling -> nothing.
const NameCase kNames[] = {
    // Plain names, both separators, "." and "..".
    {"Brumewell", "Brumewell", kFree, false},
    {"lib/data/a.bin", "lib/data/a.bin", kFree, false},
    {"lib\\data\\a.bin", "lib/data/a.bin", kFree, false},
    {"./x/../y", "y", kFree, false},
    {"lib/", "lib", kFree, false},
    {"a\\b\\.\\", "a/b", kFree, false},
    {"real/new/deeper.txt", "real/new/deeper.txt", kFree, false},
    // Names that leave the folder or name nothing in it.
    {"../escape.txt", nullptr, kFree, false},
    {"/abs/path", nullptr, kFree, false},
    {"\\abs\\path", nullptr, kFree, false},
    {"a/../../b", nullptr, kFree, false},
    {"..", nullptr, kFree, false},
    {".", nullptr, kFree, false},
    {"", nullptr, kFree, false},
    {"a/..", nullptr, kFree, false},
    {"../updater.lock", nullptr, kFree, false},
    // A link among the folders on the way, or the name a link to a folder, would lead a write
    // outside; a link to a file is replaced by the download, never written through.
    {"data/a.bin", nullptr, kFree, true},
    {"data", nullptr, kFree, true},
    {"lib/plugins/x/y.dll", nullptr, kFree, true},
    {"lib\\plugins\\y.dll", nullptr, kFree, true},
    {"lib/plugins", nullptr, kFree, true},
    {"lib/x/../plugins/z", nullptr, kFree, true},
    {"lib/file-link/x", nullptr, kFree, true},
    {"dangling/x", nullptr, kFree, true},
    {"lib/file-link", "lib/file-link", kFree, true},
    {"dangling", "dangling", kFree, true},
    // With the trailing separator the path would lead through the link to the file outside.
    {"real/../lib/file-link/", "lib/file-link", kFree, true},
    // The updater's own names, in every spelling of the same file: they land inside, but a
    // list that names them is refused.
    {"updater.lock", "updater.lock", kReserved, false},
    {"./lib/../updater.lock", "updater.lock", kReserved, false},
    {"updater.lock/", "updater.lock", kReserved, false},
    {"UPDATER.LOCK", "UPDATER.LOCK", kReservedWhereCaseBlind, false},
    {"lib/updater.lock", "lib/updater.lock", kFree, false},  // the lock is the top's own
    {"updater.lock.txt", "updater.lock.txt", kFree, false},
    {"test_file.txt", "test_file.txt", kReserved, false},
    {"updater.published", "updater.published", kReserved, false},
    {"lib/updater.published", "lib/updater.published", kFree, false},
    {"updater.keys", "updater.keys", kReserved, false},
    {"Updater.KEYS", "Updater.KEYS", kReservedWhereCaseBlind, false},
    {"data2/test_file.txt", "data2/test_file.txt", kFree, false},
    {"Q1w2E3r4T5.download", "Q1w2E3r4T5.download", kReserved, false},
    {"Q1w2E3r4T5.DOWNLOAD", "Q1w2E3r4T5.DOWNLOAD", kReservedWhereCaseBlind, false},
    {"lib/Q1w2E3r4T5.download", "lib/Q1w2E3r4T5.download", kFree, false},  // top only
    {"Q1w2E3r4T.download", "Q1w2E3r4T.download", kFree, false},
    {"Q1w2E3r4-5.download", "Q1w2E3r4-5.download", kFree, false},
    // A resumable download's shape: 32 hex digits, either case.
    {"0123456789abcdef0123456789abcdef.download", "0123456789abcdef0123456789abcdef.download",
     kReserved, false},
    {"0123456789ABCDEF0123456789abcdef.download", "0123456789ABCDEF0123456789abcdef.download",
     kReserved, false},
    {"g123456789abcdef0123456789abcdef.download", "g123456789abcdef0123456789abcdef.download",
     kFree, false},
    {"123456789abcdef0123456789abcdef.download", "123456789abcdef0123456789abcdef.download", kFree,
     false},
    {"lib/0123456789abcdef0123456789abcdef.download",
     "lib/0123456789abcdef0123456789abcdef.download", kFree, false},
    {".brumewell-probe-Q1w2E3r4T5.tmp", ".brumewell-probe-Q1w2E3r4T5.tmp", kReserved, false},
    {".brumewell-probe-Q1w2.tmp", ".brumewell-probe-Q1w2.tmp", kFree, false},
    {"a.remove", "a.remove", kReserved, false},
    {"real/deep/b.dll.remove", "real/deep/b.dll.remove", kReserved, false},  // every level
    {"lib\\c.remove.remove", "lib/c.remove.remove", kReserved, false},
    {".remove", ".remove", kReserved, false},
    {"a.REMOVE", "a.REMOVE", kReservedWhereCaseBlind, false},
    {"a.removed", "a.removed", kFree, false},
    {"a.remove/inside.txt", "a.remove/inside.txt", kFree, false},  // a folder is walked
};

TEST(InstallPath, EveryNameLandsInsideTheFolderOrIsRefused) {
    testing_support::TempFolder scratch;
    const fs::path root = scratch.path() / "install";
    const fs::path outside = scratch.path() / "elsewhere";
    write(outside / "victim.txt", "outside");
    write(root / "real" / "file.txt", "inside");
    fs::create_directories(root / "lib");
    std::error_code error;
    fs::create_directory_symlink(outside, root / "data", error);
    const bool links = !error;
    if (links) {
        fs::create_directory_symlink(outside, root / "lib" / "plugins");
        fs::create_symlink(outside / "victim.txt", root / "lib" / "file-link");
        fs::create_symlink(outside / "gone", root / "dangling");
    }

    for (const NameCase& c : kNames) {
        if (c.throughLinks && !links)
            continue;
        fs::path path;
        EXPECT_EQ(resolveInstallPath(root, c.filename, path), c.resolved != nullptr) << c.filename;
        if (c.resolved) {
            EXPECT_EQ(path, root / c.resolved) << c.filename;
        }
        const bool reserved =
            c.reserved == kReserved || (c.reserved == kReservedWhereCaseBlind && caseBlind());
        EXPECT_EQ(isReservedName(c.filename), reserved) << c.filename;
    }
    if (!links)
        GTEST_SKIP() << kNoLinks << error.message();
}

TEST(InstallPath, ListsWithTheUpdatersOwnNamesAreFound) {
    std::string reserved;
    EXPECT_FALSE(findReservedName({"a.txt", "lib/b.dll"}, reserved));
    EXPECT_TRUE(findReservedName({"a.txt", "updater.lock", "b.remove"}, reserved));
    EXPECT_EQ(reserved, "updater.lock");
    EXPECT_TRUE(isFolderProbeName(makeFolderProbeName()));
}

TEST(InstallPath, DuplicatesAreNamesOfOneFile) {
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
        {{"Data.bin", "data.bin"}, caseBlind() ? "data.bin" : nullptr},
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

}  // namespace
