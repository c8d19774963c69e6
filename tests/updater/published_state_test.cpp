// The installation's record of the newest list it installed, per branch.

#include "updater/tasks/published_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using updater::tasks::InstalledRecord;
using updater::tasks::kPublishedStateFileName;
using updater::tasks::readInstalledRecord;
using updater::tasks::writeInstalledRecord;

// A recorded time and version (0 when the line has none).
using Record = std::pair<std::uint64_t, std::uint64_t>;

// The record of branch.
std::optional<Record> readInstalled(const fs::path& folder, const char* branch) {
    const auto record = readInstalledRecord(folder, branch);
    if (!record)
        return std::nullopt;
    return Record{record->published, record->version.value_or(0)};
}

bool writeInstalled(const fs::path& folder, const char* branch, std::uint64_t published,
                    std::uint64_t version = 1) {
    return writeInstalledRecord(folder, branch, InstalledRecord{published, version});
}

// Anything but lines of a decimal number and a branch reads as "nothing installed yet", never
// as a large number that would refuse every later list.
TEST(PublishedState, ReadsTheBranchsLineAndNothingElse) {
    struct Case {
        const char* text;  // nullptr: no file
        std::optional<Record> expected;
    } cases[] = {
        {nullptr, {}},
        {"1765900000 release\n", Record{1765900000, 0}},  // an earlier build's line
        {"1765900000:7 release\n", Record{1765900000, 7}},
        {"5 beta 2\n1765900000:3 release\n", Record{1765900000, 3}},
        {"5:1 beta:2\n", {}},
        {"1765900000: release\n", {}},
        {"1765900000:x release\n", {}},
        {":7 release\n", {}},
        {"1:2:3 release\n", {}},
        {"1765900000:-1 release\n", {}},
        {"5 beta\n", {}},            // another branch's record only
        {"1765900000 release", {}},  // cut short
        {"", {}},
        {"\n", {}},
        {"-5 release\n", {}},
        {"1765900000\n", {}},
        {"1765900000 \n", {}},
        {"12 34 release\n", {}},
        {"99999999999999999999999 release\n", {}},  // past 64 bits
        {"0x10 release\n", {}},
        {"1 release\nrubbish\n", {}},
    };
    for (const Case& c : cases) {
        testing_support::TempFolder folder;
        if (c.text)
            std::ofstream(folder.path() / kPublishedStateFileName, std::ios::binary) << c.text;
        EXPECT_EQ(readInstalled(folder.path(), "release"), c.expected)
            << (c.text ? c.text : "none");
    }
    testing_support::TempFolder folder;
    fs::create_directory(folder.path() / kPublishedStateFileName);  // a folder of that name
    EXPECT_EQ(readInstalled(folder.path(), "release"), std::nullopt);
}

TEST(PublishedState, WritingReplacesTheBranchsRecordOnly) {
    testing_support::TempFolder folder;
    ASSERT_TRUE(writeInstalled(folder.path(), "release", 100));
    ASSERT_TRUE(writeInstalled(folder.path(), "beta 2", 300, 9));
    ASSERT_TRUE(writeInstalled(folder.path(), "release", 200, 2));
    EXPECT_EQ(readInstalled(folder.path(), "release"), (Record{200, 2}));
    EXPECT_EQ(readInstalled(folder.path(), "beta 2"), (Record{300, 9}));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(writeInstalled(folder.path(), "two\nlines", 1));
    EXPECT_EQ(readInstalled(folder.path(), "release"), (Record{200, 2}));
    EXPECT_FALSE(writeInstalled(folder.path() / "missing", "release", 1));

    // A record that is not one is replaced by this branch's line.
    std::ofstream(folder.path() / kPublishedStateFileName, std::ios::binary) << "rubbish";
    ASSERT_TRUE(writeInstalled(folder.path(), "release", 400, 5));
    EXPECT_EQ(readInstalled(folder.path(), "release"), (Record{400, 5}));
}

// What stands under the record's temporary name (a crash leftover, or planted) is removed,
// never written through: the user's file a link or a second name leads to stays as it was.
TEST(PublishedState, WritingNeverGoesThroughWhatStandsUnderItsTemporaryName) {
    testing_support::TempFolder root;
    const fs::path install = root.path() / "install";
    const fs::path users = root.path() / "users.txt";
    fs::create_directories(install);
    testing_support::writeFile(users, "the user's");
    const fs::path temporary = install / (std::string(kPublishedStateFileName) + ".new.remove");
    const struct {
        const char* name;
        std::function<bool()> make;  // false: this system cannot make it
    } cases[] = {
        {"a link to a user's file",
         [&] {
             std::error_code error;
             fs::create_symlink(users, temporary, error);
             return !error;
         }},
        {"a second name of a user's file",
         [&] {
             std::error_code error;
             fs::create_hard_link(users, temporary, error);
             return !error;
         }},
        {"a folder", [&] { return fs::create_directories(temporary / "inside"); }},
    };
    for (const auto& c : cases) {
        if (!c.make()) {
            std::cout << c.name << ": cannot be made here, skipped\n";
            continue;
        }
        EXPECT_TRUE(writeInstalled(install, "release", 100)) << c.name;
        EXPECT_EQ(readInstalled(install, "release"), (Record{100, 1})) << c.name;
        EXPECT_EQ(testing_support::readFile(users), "the user's") << c.name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << c.name;
        fs::remove(install / kPublishedStateFileName);
    }
}

}  // namespace
