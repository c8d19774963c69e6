// A user's file whose name the system cannot convert to narrow text, and a task that throws:
// neither ends the process. The sweep, the leftover cleanup and the file check go past such a
// file; the log says "somewhere/..." or "bad unicode" for it; a throwing task ends the run on
// the update error.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_folder.h"
#include "tests/support/this_system.h"
#include "updater/tasks/file_functions.h"
#include "updater/tasks/file_tasks.h"
#include "updater/tasks/remove_old_files_task.h"
#include "updater/updater_api.h"

namespace {

namespace fs = std::filesystem;
using testing_support::unconvertibleName;

// Makes the parent folders first, because an ofstream creates none. The stream takes the path
// itself, so a name with no narrow form opens as well as another.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// The same bad element stands once in the middle of a path and once at its end. Off POSIX the
// first still has a last element that converts, so "file.txt" is kept after "somewhere/", while
// the second has nothing left to show.
TEST(UnconvertibleNames, LogTextFallsBackToTheLastElementThenToBadUnicode) {
    const fs::path bad = unconvertibleName();
    const fs::path badFolder = fs::path("install") / bad / "file.txt";
    const fs::path badFile = fs::path("install") / "data" / bad;
    if (testing_support::runsOnPosix()) {
        // Every Linux name is its bytes (u8string() copies them there).
        EXPECT_EQ(updater::tasks::pathToLogText(badFolder), badFolder.u8string());
        EXPECT_EQ(updater::tasks::pathToLogText(badFile), badFile.u8string());
    } else {
        EXPECT_EQ(updater::tasks::pathToLogText(badFolder), "somewhere/file.txt");
        EXPECT_EQ(updater::tasks::pathToLogText(badFile), "bad unicode");
    }
    EXPECT_EQ(updater::tasks::pathToLogText(fs::path("install") / "plain.txt"),
              (fs::path("install") / "plain.txt").string());
}

// Three places for an odd name: in the marked file itself, in the folder above a marked file, and
// above a file without the mark. The sweep therefore has to enter the odd folder, yet take only
// what ends in ".remove".
TEST(UnconvertibleNames, SweepRemovesMarkedFilesWhateverTheirNames) {
    testing_support::TempFolder folder;
    const fs::path& root = folder.path();
    fs::path marked = root / unconvertibleName();
    // Appends to the last element without a separator, so this file and the folder of the same
    // base name beside it do not clash.
    marked += ".remove";
    const fs::path inner = root / unconvertibleName() / "inner.remove";
    const fs::path kept = root / unconvertibleName() / "kept.txt";
    for (const fs::path& path : {marked, inner, kept})
        touch(path);
    RemoveOldFilesTask task(root, ".remove");
    EXPECT_TRUE(task.execute());
    EXPECT_FALSE(fs::exists(marked));
    EXPECT_FALSE(fs::exists(inner));
    EXPECT_TRUE(fs::exists(kept));
}

TEST(UnconvertibleNames, FileCheckGoesPastTheUsersFile) {
    testing_support::TempFolder folder;
    const fs::path& root = folder.path();
    const fs::path users = root / unconvertibleName();
    fs::path usersDownloadLike = root / unconvertibleName();
    usersDownloadLike += ".download";
    const fs::path leftover = root / "abcdefghij.download";
    for (const fs::path& path : {users, usersDownloadLike, leftover})
        touch(path);

    updater::UpdaterApi api;
    updater::UpdateList list;
    updater::FileEntry entry;
    entry.filename = "listed.bin";
    entry.md5 = "00000000000000000000000000000000";
    list.files.push_back(entry);
    api.updateState.setUpdateList(list);
    updater::tasks::CheckFilesTask check(&api, root, {});
    EXPECT_TRUE(check.execute());
    EXPECT_TRUE(api.updateState.getFileProgress().at(0).needsDownload);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(users));
    EXPECT_TRUE(fs::exists(usersDownloadLike));
}

// Leaves execute() by an exception instead of returning false. One that escaped a thread's
// function would call std::terminate and take the whole test program down.
class ThrowingTask final : public TaskBase {
public:
    bool execute() override { throw std::runtime_error("a name the system cannot convert"); }
};

TEST(UnconvertibleNames, ThrowingTaskEndsTheRunOnTheUpdateError) {
    updater::UpdaterApi api;
    api.pool.post(std::make_shared<ThrowingTask>());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The task runs on a pool thread, so its result is polled for. The 30 second limit turns an
    // error that never comes into a failed comparison instead of a hang.
    while (api.errorState.getError().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(api.errorState.getError(),
              "Failed to update files, please check folder permissions and internet connection");
}

}  // namespace
