// What the updater writes in place and what it removes under its own names: only a file of
// its own is written, and removing a folder never follows a link out of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>

#include "platform/file_names.h"
#include "platform/remove_entry.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

TEST(FileEntries, OnlyAFileWithOneNameIsTheUpdatersAlone) {
    testing_support::TempFolder root;
    const fs::path users = root.path() / "users.bin";
    writeFile(users, "the user's");
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: this system cannot make it
        bool sole;
    } cases[] = {
        {"a file",
         [](const fs::path& at) {
             writeFile(at, "ours");
             return true;
         },
         true},
        {"a second name of a file",
         [&](const fs::path& at) {
             std::error_code error;
             fs::create_hard_link(users, at, error);
             return !error;
         },
         false},
        {"a link to a file",
         [&](const fs::path& at) {
             std::error_code error;
             fs::create_symlink(users, at, error);
             return !error;
         },
         false},
        {"a folder", [](const fs::path& at) { return fs::create_directory(at); }, false},
        {"nothing", [](const fs::path&) { return true; }, false},
    };
    for (const auto& c : cases) {
        const fs::path at = root.path() / "entry";
        if (!c.make(at)) {
            std::cout << c.name << ": cannot be made here, skipped\n";
            continue;
        }
        EXPECT_EQ(platform::isSoleRegularFile(at), c.sole) << c.name;
        EXPECT_TRUE(platform::removeEntry(at)) << c.name;
        EXPECT_EQ(platform::entryKind(at), platform::EntryKind::kMissing) << c.name;
        EXPECT_EQ(readFile(users), "the user's") << c.name;
    }
}

TEST(FileEntries, RemovingAFolderNeverFollowsALinkOutOfIt) {
    testing_support::TempFolder root;
    writeFile(root.path() / "elsewhere/keep.bin", "the user's");
    const fs::path ours = root.path() / "0123.download";
    writeFile(ours / "deep/part.bin", "ours");
    std::error_code error;
    fs::create_directory_symlink(root.path() / "elsewhere", ours / "deep/out", error);
    EXPECT_TRUE(platform::removeEntry(ours));
    EXPECT_EQ(platform::entryKind(ours), platform::EntryKind::kMissing);
    EXPECT_EQ(readFile(root.path() / "elsewhere/keep.bin"), "the user's");
}

}  // namespace
