// A file's job goes from the file check to its download with the path the check resolved.
// Links in the folder may change in between, so the download looks at the way again before
// it touches the disk, and the file may have changed too, so it looks at the file again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_config.h"
#include "net/md5.h"
#include "net/sha256.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "updater/tasks/file_tasks.h"
#include "updater/updater_api.h"

namespace {

namespace fs = std::filesystem;

TEST(FileJobs, ALinkMadeAfterTheCheckStopsTheDownload) {
    testing_support::TempFolder folder;
    const fs::path install = folder.path() / "install";
    const fs::path outside = folder.path() / "outside";
    fs::create_directories(install);
    fs::create_directories(outside);
    std::ofstream(outside / "a.bin") << "outside";

    updater::UpdaterApi api;
    updater::UpdateList list;
    updater::FileEntry entry;
    entry.filename = "data/a.bin";
    entry.md5 = net::md5Hex("outside");  // what lies behind the link passes the download's look
    list.files.push_back(entry);
    api.updateState.setUpdateList(list);
    std::vector<updater::states::FileJob> jobs;
    updater::tasks::CheckFilesTask check(
        &api, install,
        [&](std::vector<updater::states::FileJob> handed) { jobs = std::move(handed); });
    ASSERT_TRUE(check.execute());
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_TRUE(jobs[0].needsDownload);
    EXPECT_EQ(jobs[0].target, install / "data" / "a.bin");

    std::error_code error;
    fs::create_directory_symlink(outside, install / "data", error);
    if (error)
        GTEST_SKIP() << "this system makes no symbolic links here: " << error.message();
    updater::tasks::SuperDownloadFileTask download(&api, std::move(jobs[0]), nullptr);
    testing_support::clearCapturedLog();
    EXPECT_FALSE(download.execute());
    EXPECT_TRUE(testing_support::logContains(
        "refusing a file name outside the installation folder: data/a.bin"));
    EXPECT_FALSE(api.updateState.getFileProgress().at(0).done);
}

// The check hands the jobs with work to the run, once and in list order; each refers to its
// entry in the stored list rather than a copy of it.
TEST(FileJobs, TheCheckHandsItsJobsToTheRunInListOrder) {
    testing_support::TempFolder folder;
    const fs::path install = folder.path() / "install";
    fs::create_directories(install);
    std::ofstream(install / "right.bin") << "right";
    std::ofstream(install / "old.bin") << "old";

    updater::UpdaterApi api;
    updater::UpdateList list;
    for (const char* name : {"absent.bin", "right.bin", "old.bin"}) {
        updater::FileEntry entry;
        entry.filename = name;
        entry.md5 = net::md5Hex("right");
        entry.shouldBeRemoved = std::string(name) == "old.bin";
        list.files.push_back(entry);
    }
    api.updateState.setUpdateList(list);
    int calls = 0;
    std::vector<updater::states::FileJob> jobs;
    updater::tasks::CheckFilesTask check(&api, install,
                                         [&](std::vector<updater::states::FileJob> handed) {
                                             ++calls;
                                             jobs = std::move(handed);
                                         });
    ASSERT_TRUE(check.execute());
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].filename, "absent.bin");
    EXPECT_TRUE(jobs[0].needsDownload);
    EXPECT_EQ(jobs[0].entry.get(), &api.updateState.getUpdateList()->files[0]);
    EXPECT_EQ(jobs[1].filename, "old.bin");
    EXPECT_TRUE(jobs[1].needsRemove && !jobs[1].needsDownload);
    const std::vector<updater::states::FileProgress> progress = api.updateState.getFileProgress();
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_TRUE(progress[0].needsDownload);
    EXPECT_FALSE(progress[1].needsDownload || progress[1].needsRemove);
    EXPECT_TRUE(progress[2].needsRemove);
}

// The window closes while the check hashes a huge file (a terabyte of holes, many minutes of
// hashing): the pool's stop interrupts the check within a chunk, and nothing is handed on. The
// test's own time limit is the bound: a hashing that goes on keeps the stop waiting.
TEST(FileJobs, StoppingThePoolEndsTheHashingOfAHugeFile) {
    testing_support::TempFolder folder;
    const fs::path install = folder.path() / "install";
    fs::create_directories(install);
    std::ofstream(install / "huge.bin") << "";
    std::error_code error;
    fs::resize_file(install / "huge.bin", std::uint64_t{1} << 40, error);
    if (error)
        GTEST_SKIP() << "no sparse file of a terabyte here: " << error.message();

    updater::UpdaterApi api;
    updater::UpdateList list;
    for (const char* name : {"huge.bin", "next.bin"}) {
        updater::FileEntry entry;
        entry.filename = name;
        entry.size = std::uint64_t{1} << 40;
        entry.sha256 = net::sha256Hex("not it");
        list.files.push_back(entry);
    }
    api.updateState.setUpdateList(list);
    bool handed = false;
    api.pool.post(std::make_shared<updater::tasks::CheckFilesTask>(
        &api, install, [&](std::vector<updater::states::FileJob>) { handed = true; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    api.pool.stop();
    EXPECT_FALSE(handed);
}

// With updating switched off the folder stays as it is: not even a leftover download goes.
TEST(FileJobs, SwitchedOffTheCheckLeavesLeftoversAlone) {
    testing_support::TempFolder folder;
    const fs::path install = folder.path() / "install";
    const fs::path leftover = install / "abcdefghij.download";
    fs::create_directories(install);
    std::ofstream(leftover) << "partial";
    std::ofstream(folder.path() / "config.ini") << "[Debug]\nDisableUpdation=1\n";
    ASSERT_TRUE(app::AppConfig::instance().setPathAndLoad(folder.path() / "config.ini"));

    updater::UpdaterApi api;
    updater::UpdateList list;
    updater::FileEntry entry;
    entry.filename = "a.bin";
    entry.md5 = net::md5Hex("listed");
    list.files.push_back(entry);
    api.updateState.setUpdateList(list);
    std::vector<updater::states::FileJob> jobs;
    updater::tasks::CheckFilesTask check(
        &api, install,
        [&](std::vector<updater::states::FileJob> handed) { jobs = std::move(handed); });
    EXPECT_TRUE(check.execute());
    EXPECT_TRUE(fs::exists(leftover));
    EXPECT_TRUE(jobs.empty());

    std::ofstream(folder.path() / "config.ini") << "";
    ASSERT_TRUE(app::AppConfig::instance().setPathAndLoad(folder.path() / "config.ini"));
    std::vector<updater::states::FileJob> updatingJobs;
    updater::tasks::CheckFilesTask updating(
        &api, install,
        [&](std::vector<updater::states::FileJob> handed) { updatingJobs = std::move(handed); });
    EXPECT_TRUE(updating.execute());
    EXPECT_FALSE(fs::exists(leftover));
}

// What the file check and the download's second look decide for one present (or absent)
// file. Each of the two looks is checked on its own: the second look cannot hide a fault of
// the first, nor the reverse.
struct NeedCase {
    const char* name;
    std::optional<std::string> present;  // the file's content on disk; none: absent
    bool mayBeModified;
    bool shouldBeRemoved;
    bool strong;  // listed with size and SHA-256, else by MD5 only
    bool download;
    bool remove;
};

class FileNeeds : public testing::TestWithParam<NeedCase> {};

TEST_P(FileNeeds, TheCheckAndTheDownloadsSecondLookAgree) {
    const NeedCase& c = GetParam();
    testing_support::TempFolder folder;
    const fs::path install = folder.path() / "install";
    fs::create_directories(install);
    if (c.present)
        std::ofstream(install / "a.bin", std::ios::binary) << *c.present;

    updater::UpdaterSettings settings;
    settings.retryPause = std::chrono::milliseconds(1);
    updater::UpdaterApi api(settings);
    updater::FileEntry entry;
    entry.filename = "a.bin";
    // Nothing listens there: a download that is tried fails.
    entry.url = "https://127.0.0.1:9/files/a.bin";
    entry.md5 = net::md5Hex("listed");
    if (c.strong) {
        entry.size = 6;
        entry.sha256 = net::sha256Hex("listed");
    }
    entry.mayBeModified = c.mayBeModified;
    entry.shouldBeRemoved = c.shouldBeRemoved;
    updater::UpdateList list;
    list.files.push_back(entry);
    api.updateState.setUpdateList(list);

    std::vector<updater::states::FileJob> jobs;
    updater::tasks::CheckFilesTask check(
        &api, install,
        [&](std::vector<updater::states::FileJob> handed) { jobs = std::move(handed); });
    ASSERT_TRUE(check.execute());
    const bool download = !jobs.empty() && jobs[0].needsDownload;
    const bool remove = !jobs.empty() && jobs[0].needsRemove;
    EXPECT_EQ(download, c.download) << "the check";
    EXPECT_EQ(remove, c.remove) << "the check";

    // The second look, given a download job for the file whatever the check found: a file
    // that needs none is done without a request, and stays as it is.
    if (c.shouldBeRemoved)
        return;
    updater::states::FileJob job;
    job.filename = entry.filename;
    job.folder = install;
    job.target = install / "a.bin";
    job.needsDownload = true;
    job.entry = std::make_shared<const updater::FileEntry>(entry);
    updater::tasks::SuperDownloadFileTask second(&api, std::move(job), nullptr);
    EXPECT_EQ(second.execute(), !c.download) << "the second look";
    if (c.present) {
        std::ifstream file(install / "a.bin", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), *c.present);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileNeeds,
    testing::Values(NeedCase{"Absent", std::nullopt, false, false, false, true, false},
                    NeedCase{"AbsentMayBeModified", std::nullopt, true, false, true, true, false},
                    NeedCase{"RightByMd5", "listed", false, false, false, false, false},
                    NeedCase{"RightBySha256", "listed", false, false, true, false, false},
                    NeedCase{"Wrong", "edited", false, false, false, true, false},
                    NeedCase{"WrongSha256SameSize", "Listed", false, false, true, true, false},
                    NeedCase{"WrongButMayBeModified", "edited", true, false, false, false, false},
                    NeedCase{"WrongStrongMayBeModified", "edited!", true, false, true, false,
                             false},
                    NeedCase{"PresentToRemove", "listed", false, true, false, false, true},
                    NeedCase{"AbsentToRemove", std::nullopt, false, true, false, false, false}),
    [](const testing::TestParamInfo<NeedCase>& info) { return info.param.name; });

}  // namespace
