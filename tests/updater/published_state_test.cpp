// The installation's record of the newest list it installed, per branch.

#include "updater/tasks/published_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using updater::tasks::kPublishedStateFileName;
using updater::tasks::readInstalledPublished;
using updater::tasks::writeInstalledPublished;

// Anything but lines of a decimal number and a branch reads as "nothing installed yet", never
// as a large number that would refuse every later list.
TEST(PublishedState, ReadsTheBranchsLineAndNothingElse) {
    struct Case {
        const char* text;  // nullptr: no file
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {nullptr, {}},
        {"1765900000 release\n", 1765900000},
        {"5 beta 2\n1765900000 release\n", 1765900000},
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
        EXPECT_EQ(readInstalledPublished(folder.path(), "release"), c.expected)
            << (c.text ? c.text : "none");
    }
    testing_support::TempFolder folder;
    fs::create_directory(folder.path() / kPublishedStateFileName);  // a folder of that name
    EXPECT_EQ(readInstalledPublished(folder.path(), "release"), std::nullopt);
}

TEST(PublishedState, WritingReplacesTheBranchsRecordOnly) {
    testing_support::TempFolder folder;
    ASSERT_TRUE(writeInstalledPublished(folder.path(), "release", 100));
    ASSERT_TRUE(writeInstalledPublished(folder.path(), "beta 2", 300));
    ASSERT_TRUE(writeInstalledPublished(folder.path(), "release", 200));
    EXPECT_EQ(readInstalledPublished(folder.path(), "release"), 200u);
    EXPECT_EQ(readInstalledPublished(folder.path(), "beta 2"), 300u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(writeInstalledPublished(folder.path(), "two\nlines", 1));
    EXPECT_EQ(readInstalledPublished(folder.path(), "release"), 200u);
    EXPECT_FALSE(writeInstalledPublished(folder.path() / "missing", "release", 1));

    // A record that is not one is replaced by this branch's line.
    std::ofstream(folder.path() / kPublishedStateFileName, std::ios::binary) << "rubbish";
    ASSERT_TRUE(writeInstalledPublished(folder.path(), "release", 400));
    EXPECT_EQ(readInstalledPublished(folder.path(), "release"), 400u);
}

}  // namespace
