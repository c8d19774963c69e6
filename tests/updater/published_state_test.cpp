// The installation's record of the newest list it installed.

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

// Anything but one decimal number reads as "nothing installed yet", never as a large number
// that would refuse every later list.
TEST(PublishedState, ReadsOneNumberAndNothingElse) {
    struct Case {
        const char* text;  // nullptr: no file
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {nullptr, {}},
        {"1765900000\n", 1765900000},
        {"1765900000", 1765900000},
        {"", {}},
        {"\n", {}},
        {"-5\n", {}},
        {"12 34\n", {}},
        {"1765900000\n\n", {}},
        {"99999999999999999999999\n", {}},  // past 64 bits
        {"0x10\n", {}},
    };
    for (const Case& c : cases) {
        testing_support::TempFolder folder;
        if (c.text)
            std::ofstream(folder.path() / kPublishedStateFileName, std::ios::binary) << c.text;
        EXPECT_EQ(readInstalledPublished(folder.path()), c.expected) << (c.text ? c.text : "none");
    }
    testing_support::TempFolder folder;
    fs::create_directory(folder.path() / kPublishedStateFileName);  // a folder of that name
    EXPECT_EQ(readInstalledPublished(folder.path()), std::nullopt);
}

TEST(PublishedState, WritingReplacesTheRecordAndLeavesNothingElse) {
    testing_support::TempFolder folder;
    ASSERT_TRUE(writeInstalledPublished(folder.path(), 100));
    ASSERT_TRUE(writeInstalledPublished(folder.path(), 1765900000));
    EXPECT_EQ(readInstalledPublished(folder.path()), 1765900000u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(writeInstalledPublished(folder.path() / "missing", 1));
}

}  // namespace
