/*
 * Runs the sweep on real folders and checks which files are left. A file goes when its name ends
 * in exactly the given suffix, at whatever depth it lies, while folders stay whatever they are
 * called.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"
#include "updater/tasks/remove_old_files_task.h"

namespace {

namespace fs = std::filesystem;

TEST(RemoveOldFiles, DeletesMarkedFilesAtAnyDepthAndNothingElse) {
    testing_support::TempFolder folder;
    const fs::path& root = folder.path();
    // The suffix counts only at the very end and in the same case: "file.exe.remove.remove" goes,
    // "file.remove.txt" and "UPPER.REMOVE" stay. A name that is nothing but the suffix goes too.
    const struct {
        const char* path;
        bool deleted;
    } cases[] = {
        {"a/b/file.dll.remove", true},
        {"a/b/file.exe.remove.remove", true},
        {".remove", true},
        {"top.remove", true},
        {"UPPER.REMOVE", false},
        {"noDotremove", false},
        {"file.remove.txt", false},
        {"folder.remove/kept.txt", false},
        {"folder.remove/inner.remove", true},
    };
    for (const auto& c : cases) {
        fs::create_directories((root / c.path).parent_path());
        std::ofstream(root / c.path) << "x";
    }
    RemoveOldFilesTask task(root, ".remove");
    EXPECT_TRUE(task.execute());
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(root / c.path), !c.deleted) << c.path;
    // The folder's own name ends in the suffix, yet only the matching file inside it was deleted.
    EXPECT_TRUE(fs::is_directory(root / "folder.remove"));
}

// The sweep does not follow a folder link out of the folder (the build makes the link beside
// the tests, as a system's own).
TEST(RemoveOldFiles, StaysOutOfLinkedFolders) {
    const fs::path fixture = LINK_FIXTURE_PATH;
    if (fixture.empty())
        GTEST_SKIP() << "this system makes no symbolic links here";
    const fs::path outsider = fixture / "outside" / "kept.remove";
    std::ofstream(outsider) << "x";
    // Without this check, a file that could not be written would look like one the sweep had
    // deleted.
    ASSERT_TRUE(fs::exists(outsider));
    RemoveOldFilesTask task(fixture / "install", ".remove");
    EXPECT_TRUE(task.execute());
    EXPECT_TRUE(fs::exists(outsider));
}

// A folder that does not exist counts as nothing to sweep, so the task still succeeds.
TEST(RemoveOldFiles, MissingFolderIsFine) {
    RemoveOldFilesTask task("/nonexistent/brumewell-folder", ".remove");
    EXPECT_TRUE(task.execute());
}

}  // namespace
