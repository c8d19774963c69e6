#include "updater/tasks/file_functions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace updater::tasks;

constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";
constexpr const char* kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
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

// Two workers of a new pool, started after the threads of an earlier one ended (the system
// reuses their ids), still choose different temporary names.
TEST(RandomNames, NewThreadsDrawDifferentNames) {
    for (int round = 0; round < 4; ++round) {
        std::string first, second;
        std::thread a([&] { first = randomString(10); });
        std::thread b([&] { second = randomString(10); });
        a.join();
        b.join();
        EXPECT_NE(first, second) << "round " << round;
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
