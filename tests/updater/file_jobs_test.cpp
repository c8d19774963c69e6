// A file's job goes from the file check to its download with the path the check resolved.
// Links in the folder may change in between, so the download looks at the way again before
// it touches the disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "net/md5.h"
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
    updater::tasks::CheckFilesTask check(&api, install);
    ASSERT_TRUE(check.execute());
    std::vector<updater::states::FileJob> jobs = api.updateState.takeFileJobs();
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

}  // namespace
