// Whole runs against a dev-service mirror on a disk too small for the release: the free
// space is asked before the first byte, and a disk that fills anyway leaves the old files.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folder_lock.h"
#include "tests/support/file_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/fake_system.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"
#include "tests/updater/tmpfs.h"
#include "updater/tasks/published_state.h"
#include "updater/tasks/working_folder_tasks.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

constexpr std::uint64_t kMiB = 1 << 20;
// Every entry under folder with its content (folders empty; a long one by its size, so that
// a failure prints a line), the run's lock file and the record of the list it verified (made
// before any file is fetched) left out.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string name = item.path().lexically_relative(folder).generic_string();
        if (name == platform::kFolderLockFileName ||
            name == updater::tasks::kPublishedStateFileName)
            continue;
        std::string content = item.is_regular_file() ? readFile(item.path()) : "";
        if (content.size() > 64)
            content = std::to_string(content.size()) + " bytes";
        entries[name] = content;
    }
    return entries;
}

int fileRequests(testing_support::DevService& service) {
    int count = 0;
    for (const auto& line : service.output())
        count += line.find("GET /files/") != std::string::npos;
    return count;
}

class DiskSpaceRun : public ::testing::Test {
protected:
    DiskSpaceRun()
        : install(fixture.scratch() / "install"),
          system(fixture.scratch() / "app" / "BrumewellClient", fixture.scratch()) {}

    void SetUp() override { ASSERT_TRUE(fixture.started()); }

    updater::UpdaterSettings settings() {
        updater::UpdaterSettings settings;
        settings.serviceBaseUrl = fixture.mirror(0).url();
        settings.fallbackServerUrl = fixture.mirror(0).url();
        settings.retryPause = std::chrono::milliseconds(20);  // counted, not timed
        return settings;
    }

    // An installation of an older release, with a file of the user's.
    void writeOldFiles() {
        writeFile(install / "data" / "big.bin", "old");
        writeFile(install / "mine.txt", "the user's");
    }

    ReleaseFixture fixture;
    fs::path install;
    FakeSystem system;
};

// Through the services' seam: what the system answers decides, before any request for a
// file, between the error screen and the run as it always was.
TEST_F(DiskSpaceRun, TheFreeSpaceIsAskedBeforeTheFirstByte) {
    ASSERT_TRUE(fixture.publish({{"data/big.bin", {"fresh"}}, {"data/new.bin", {"new"}}}));
    // Needed: 8 bytes, a block for each of the two files, and the 64 MiB reserve; just over
    // 64 MiB, so 65 MB rounded up.
    const std::uint64_t needed = 8 + 2 * 4096 + 64 * kMiB;
    struct Case {
        const char* what;
        bool known;
        std::uint64_t free;
        std::string error;
        std::string logged;
    };
    const Case cases[] = {
        {"nothing free", true, 0, "Not enough disk space: 65 MB needed, 0 MB free",
         "Not enough disk space: 65 MB needed, 0 MB free (67117064 bytes needed, 0 free)"},
        {"one byte short", true, needed - 1, "Not enough disk space: 65 MB needed, 64 MB free",
         "(67117064 bytes needed, 67117063 free)"},
        {"just enough", true, needed, "", ""},
        {"unknown", false, 0, "", "the free disk space is unknown, downloading without the check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(install);
        writeOldFiles();
        const auto before = snapshot(install);
        const int requestsBefore = fileRequests(fixture.mirror(0));
        testing_support::clearCapturedLog();
        std::mutex asked;
        std::vector<fs::path> folders;
        system.services.freeSpace = [&](const fs::path& folder, std::uint64_t& bytes) {
            std::lock_guard<std::mutex> guard(asked);
            // The run names the folder it holds, which may not be its name: the folder as it
            // is while the run holds it.
            std::error_code error;
            folders.push_back(fs::equivalent(folder, install, error) ? install : folder);
            if (c.known)
                bytes = c.free;
            return c.known;
        };
        {
            RunDriver driver(settings(), install, "", system.services);
            driver.start();
            ASSERT_TRUE(driver.waitForEnd());
            EXPECT_EQ(driver.error(), c.error);
        }
        EXPECT_EQ(folders, std::vector<fs::path>{install});
        if (!c.logged.empty()) {
            EXPECT_TRUE(testing_support::logContains(c.logged));
        }
        if (c.error.empty()) {
            EXPECT_EQ(readFile(install / "data" / "big.bin"), "fresh");
            EXPECT_EQ(readFile(install / "data" / "new.bin"), "new");
        } else {
            EXPECT_EQ(snapshot(install), before);
            EXPECT_EQ(fileRequests(fixture.mirror(0)), requestsBefore);
        }
    }
}

// On a full disk the probe's file can be made but not filled: it goes again, and the folder
// holds what it held (the tests run as root; a small tmpfs stands for the disk).
TEST(FolderProbe, LeavesNothingOnAFullDisk) {
    testing_support::TempFolder root;
    const fs::path disk = root.path() / "disk";
    fs::create_directories(disk);
    Tmpfs mounted(disk, "size=64k");
    if (!mounted.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mounted.error();
    {
        std::ofstream filler(disk / "filler.bin", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
    }
    bool writable = true, readable = false;
    updater::tasks::probeFolder(disk, writable, readable);
    std::set<fs::path> left;
    for (const auto& entry : fs::directory_iterator(disk))
        left.insert(entry.path().filename());
    EXPECT_FALSE(writable);
    EXPECT_TRUE(readable);
    EXPECT_EQ(left, (std::set<fs::path>{"filler.bin"}));
}

// The real system's answer: a 4 MiB disk holding the old release takes no 8 MiB file.
TEST_F(DiskSpaceRun, ASmallDiskRefusesTheReleaseWithNothingWritten) {
    Tmpfs disk(install, "size=4m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    ASSERT_TRUE(fixture.publish({{"data/big.bin", {std::string(8 * kMiB, 'b')}}}));
    writeOldFiles();
    const auto before = snapshot(install);
    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    // 8 MiB, a block and the reserve rounded up; 4 MiB less the old files' two pages, down.
    EXPECT_EQ(driver.error(), "Not enough disk space: 73 MB needed, 3 MB free");
    EXPECT_EQ(snapshot(install), before);
    EXPECT_EQ(fileRequests(fixture.mirror(0)), 0);
}

// Another program took the room after the check: the download fails on the full disk and
// is not tried again; the run ends on the disk-space message with the old file in place and
// no temporary file left.
TEST_F(DiskSpaceRun, ADiskThatFillsAnywayKeepsTheOldFiles) {
    Tmpfs disk(install, "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    ASSERT_TRUE(fixture.publish({{"data/big.bin", {std::string(2 * kMiB, 'b')}}}));
    writeOldFiles();
    const auto before = snapshot(install);
    system.services.freeSpace = [](const fs::path&, std::uint64_t& bytes) {
        bytes = 1ull << 40;
        return true;
    };
    RunDriver driver(settings(), install, "", system.services);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    // Needed: the file and its block; free: what the system says (here, wrongly, 1 TiB).
    EXPECT_EQ(driver.error(), "Not enough disk space: 3 MB needed, 1048576 MB free");
    EXPECT_EQ(fileRequests(fixture.mirror(0)), 1);
    EXPECT_EQ(snapshot(install), before);
}

}  // namespace
