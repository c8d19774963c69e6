// What the updater writes in place and what it removes under its own names: only a file of
// its own is written, and removing a folder never follows a link out of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>

#include "platform/file_names.h"
#include "platform/held_folder.h"
#include "platform/own_file.h"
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
        // Opened for writing only when it is the updater's alone; emptied only then.
        for (const auto how :
             {platform::OwnFile::Open::kExisting, platform::OwnFile::Open::kEmpty}) {
            platform::OwnFile file;
            const bool missing = platform::entryKind(at) == platform::EntryKind::kMissing;
            const bool opens = c.sole || (missing && how == platform::OwnFile::Open::kEmpty);
            EXPECT_EQ(file.open(at, how), opens) << c.name;
            EXPECT_EQ(file.isOpen(), opens) << c.name;
            if (opens) {
                EXPECT_TRUE(file.write("mine", 4) && file.close()) << c.name;
            } else if (missing) {
                EXPECT_EQ(platform::entryKind(at), platform::EntryKind::kMissing) << c.name;
            }
        }
        if (c.sole) {
            EXPECT_EQ(readFile(at), "mine") << c.name;
        }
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

// What is written through a held folder stays in it when the folder is renamed away and a
// link put in its place; where the system forbids the rename while it is held, the folder
// stays where it was.
TEST(HeldFolder, WritesStayInTheFolderThatWasHeld) {
    testing_support::TempFolder root;
    const fs::path install = root.path() / "install";
    const fs::path users = root.path() / "users";
    fs::create_directories(install);
    writeFile(users / "notes.txt", "the user's");
    platform::HeldFolder held;
    ASSERT_TRUE(held.hold(install));
    std::error_code error;
    fs::rename(install, root.path() / "moved", error);
    const fs::path where = error ? install : root.path() / "moved";
    if (!error) {
        fs::create_directory_symlink(users, install, error);
        if (error)
            std::cout << "no link to a folder here: " << error.message() << "\n";
    }
    writeFile(held.path() / "data" / "a.bin", "ours");
    fs::rename(held.path() / "data" / "a.bin", held.path() / "data" / "b.bin");
    EXPECT_EQ(readFile(where / "data" / "b.bin"), "ours");
    EXPECT_FALSE(fs::exists(users / "data"));
    EXPECT_EQ(readFile(users / "notes.txt"), "the user's");
    EXPECT_FALSE(platform::HeldFolder().hold(root.path() / "missing"));
}

}  // namespace
