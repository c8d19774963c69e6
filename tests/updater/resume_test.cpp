// Downloads that break keep what arrived and ask for the rest, against a dev-service mirror.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/random_bytes.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"
#include "updater/tasks/file_tasks.h"
#include "updater/tasks/install_path.h"
#include "updater/updater_api.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Fault;
using testing_support::readFile;
using testing_support::writeFile;

// The client's receive buffer: a broken transfer may lose at most what was in flight.
constexpr std::uint64_t kBuffer = 512 * 1024;

std::vector<std::string> downloadFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().extension() == ".download")
            names.push_back(item.path().filename().string());
    return names;
}

class Resume : public testing::Test {
protected:
    Resume()
        : content(testing_support::randomBytes(3 * 1024 * 1024 + 123, 7)),
          install(fixture.scratch() / "install") {}

    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        ASSERT_TRUE(fixture.publish({{"big.bin", {content}}}));
        path = "/files/" + md5Of(content).substr(0, 2) + "/" + md5Of(content);
        partial =
            install / updater::tasks::resumableDownloadName(net::sha256Hex(content), "big.bin");
    }

    updater::UpdaterSettings settings() {
        updater::UpdaterSettings settings;
        settings.serviceBaseUrl = fixture.mirror(0).url();
        settings.fallbackServerUrl = fixture.mirror(0).url();
        settings.retryPause = std::chrono::milliseconds(20);
        return settings;
    }

    // The file check and the download of big.bin, as a run does them.
    bool download() {
        updater::UpdaterApi api(settings());
        updater::UpdateList list;
        updater::FileEntry entry;
        entry.filename = "big.bin";
        entry.url = fixture.mirror(0).url() + path;
        entry.md5 = md5Of(content);
        entry.sha256 = net::sha256Hex(content);
        entry.size = content.size();
        entry.shouldBeRemoved = entry.mayBeModified = entry.mayBeRemoved = false;
        list.files.push_back(entry);
        api.updateState.setUpdateList(list);
        fs::create_directories(install);
        std::vector<updater::states::FileJob> jobs;
        updater::tasks::CheckFilesTask check(
            &api, install,
            [&](std::vector<updater::states::FileJob> handed) { jobs = std::move(handed); });
        if (!check.execute())
            return false;
        if (jobs.size() != 1 || !jobs[0].needsDownload)
            return false;
        updater::tasks::SuperDownloadFileTask task(&api, std::move(jobs[0]), nullptr);
        return task.execute();
    }

    // Body bytes the mirror sent for big.bin in `bodies` answers.
    std::uint64_t sent(std::size_t bodies) {
        std::uint64_t bytes = 0;
        EXPECT_TRUE(fixture.mirror(0).waitForBytesSent(path, bodies, bytes));
        return bytes;
    }

    ReleaseFixture fixture;
    const std::string content;
    const fs::path install;
    std::string path;
    fs::path partial;
};

// A temporary file that cannot be made fails the download at once, with its own warning: no
// request, and not ten attempts. A folder under its name would be removed; one that is a
// mount point (the tests run as root) cannot be.
TEST_F(Resume, ATemporaryFileThatCannotBeMadeFailsAtOnce) {
    fs::create_directories(partial);
    if (mount("tmpfs", partial.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    testing_support::clearCapturedLog();
    const bool downloaded = download();
    umount2(partial.c_str(), MNT_DETACH);
    EXPECT_FALSE(downloaded);
    EXPECT_TRUE(testing_support::logContains("Failed to open file "));
    EXPECT_FALSE(testing_support::logContains("failed to download!"));
    int asked = 0;
    for (const std::string& line : fixture.mirror(0).output())
        asked += line.find("GET " + path) != std::string::npos;
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(fs::exists(install / "big.bin"));
}

// Cut at several points, the next attempt asks for the rest only.
TEST_F(Resume, ABrokenDownloadAsksForTheRest) {
    const std::uint64_t size = content.size();
    std::size_t bodies = 0;
    std::uint64_t before = 0;
    for (const std::uint64_t cut : {std::uint64_t{1}, std::uint64_t{1000003}, size - 1}) {
        SCOPED_TRACE(cut);
        fs::remove_all(install);
        ASSERT_TRUE(
            fixture.mirror(0).setFaults({Fault(path).truncated(static_cast<long>(cut)).times(1)}));
        ASSERT_TRUE(download());
        EXPECT_EQ(readFile(install / "big.bin"), content);
        EXPECT_TRUE(downloadFiles(install).empty());
        bodies += 2;
        const std::uint64_t total = sent(bodies);
        const std::uint64_t again = total - before - cut;
        before = total;
        EXPECT_GE(again, size - cut);
        EXPECT_LE(again, size - cut + kBuffer);
    }
    EXPECT_TRUE(fixture.mirror(0).waitForOutput("GET " + path + " 206"));
}

// What a partial file holds is checked, and the download starts over whenever it is not the
// beginning of the content or the server does not give the rest.
TEST_F(Resume, StartsOverWhenThePartialFileOrTheAnswerIsWrong) {
    const std::uint64_t size = content.size();
    const std::string half = content.substr(0, size / 2);
    const std::uint64_t rest = size - half.size();
    const struct {
        const char* name;
        std::string partial;
        std::optional<Fault> fault;
        std::size_t bodies;  // answers with a body the mirror sends for it
        std::uint64_t minSent, maxSent;
    } cases[] = {
        {"the rest", half, std::nullopt, 1, rest, rest},
        {"already whole", content, std::nullopt, 0, 0, 0},
        {"longer than the file", content + "x", std::nullopt, 1, size, size},
        // The rest, which then fails its check, and the whole file.
        {"wrong bytes", std::string(half.size(), 'w'), std::nullopt, 2, rest + size, rest + size},
        {"range ignored", half, Fault(path).ignoringRange(), 1, size, size},
        // A refused answer (how much of it left before the connection closed varies).
        {"another range", half, Fault(path).rangeFromStart().times(1), 2, size, 2 * size},
    };
    std::size_t bodies = 0;
    std::uint64_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(install);
        writeFile(partial, c.partial);
        ASSERT_TRUE(c.fault ? fixture.mirror(0).setFaults({*c.fault})
                            : fixture.mirror(0).clearFaults());
        ASSERT_TRUE(download());
        EXPECT_EQ(readFile(install / "big.bin"), content);
        EXPECT_TRUE(downloadFiles(install).empty());
        bodies += c.bodies;
        const std::uint64_t total = sent(bodies);
        EXPECT_GE(total - before, c.minSent);
        EXPECT_LE(total - before, c.maxSent);
        before = total;
    }
}

// A resume answered 416 (no body) starts the file over: the partial file is deleted and the
// next attempt asks from the first byte, not for the same range ten times.
TEST_F(Resume, AResumeAnswered416StartsOver) {
    const std::uint64_t size = content.size();
    writeFile(partial, content.substr(0, size / 2));
    ASSERT_TRUE(fixture.mirror(0).setFaults({Fault(path).withStatus(416).times(1)}));
    ASSERT_TRUE(download());
    EXPECT_EQ(readFile(install / "big.bin"), content);
    EXPECT_TRUE(downloadFiles(install).empty());
    std::vector<std::string> answers;
    for (const std::string& line : fixture.mirror(0).output())
        if (line.rfind("GET " + path + " ", 0) == 0)
            answers.push_back(line.substr(4 + path.size() + 1));
    EXPECT_EQ(answers, (std::vector<std::string>{"416", "200"}));
    EXPECT_EQ(sent(2), size);
}

// The partial file's name is known in advance: a link of that name is never written through.
TEST_F(Resume, ALinkInPlaceOfThePartialFileIsNotFollowed) {
    const fs::path outside = fixture.scratch() / "outside.bin";
    const std::string half = content.substr(0, content.size() / 2);
    writeFile(outside, half);
    fs::create_directories(install);
    std::error_code error;
    fs::create_symlink(outside, partial, error);
    if (error)
        GTEST_SKIP() << "this system makes no symbolic links here: " << error.message();
    ASSERT_TRUE(download());
    EXPECT_EQ(readFile(install / "big.bin"), content);
    EXPECT_EQ(readFile(outside), half);
}

// A run finds the partial file a killed run left for an entry and transfers only the rest;
// every other temporary download file goes. Two entries of one content download apart.
TEST_F(Resume, TheNextRunFindsThePartialFileOfItsEntry) {
    ASSERT_TRUE(fixture.publish({{"big.bin", {content}}, {"copy.bin", {content}}}));
    const std::uint64_t size = content.size();
    const std::string kept = content.substr(0, size - 100000);
    writeFile(partial, kept);
    const std::vector<std::string> strays = {"Q1w2E3r4T5.download",
                                             "0123456789abcdef0123456789abcdef.download"};
    for (const std::string& stray : strays)
        writeFile(install / stray, "left by a killed run");

    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), "");
    EXPECT_EQ(readFile(install / "big.bin"), content);
    EXPECT_EQ(readFile(install / "copy.bin"), content);
    EXPECT_TRUE(downloadFiles(install).empty());
    // The rest of big.bin and the whole of copy.bin, from the one stored copy.
    EXPECT_EQ(sent(2), (size - kept.size()) + size);
}

}  // namespace
