// push through rclone to local mirrors: layers in order, a second push that uploads nothing,
// a failing mirror named while the others are filled, and pushes killed at random moments
// while the mirror's live list is polled.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/publisher.h"

// Publishes small releases into a temporary tree, pushes them to folders used as mirrors, and
// compares what the mirrors then hold with the tree. In-process pushes are judged by their JSON
// summary and failure code, while the kill test spawns the publisher program so that it can be
// killed from outside as a thread watches the mirror. That watch reads the live list and looks for
// the content it names, which is how a list uploaded ahead of its files would show. A release has
// to be published before a push, since the push sends what the tree holds.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace publish;

using testing_support::readFile;
using testing_support::writeFile;

constexpr const char* kFilesUrl = "https://cdn.example";
const char* const kLive = "updater/check_update/player-win/release.json";

bool rcloneInstalled() {
    return std::system("command -v rclone >/dev/null 2>&1") == 0;
}

class PushTest : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without rclone reports
        // skips and not failures.
        if (!rcloneInstalled())
            GTEST_SKIP() << "rclone is not installed (scripts/install-deps installs it)";
    }
    fs::path tree() const { return folder_.path() / "tree"; }

    // A release of count small files whose text starts with seed.
    void publishRelease(const std::string& id, const std::string& seed, int count) {
        const fs::path release = folder_.path() / ("release-" + id);
        // The number and the growing run of x give each file its own bytes: with seed "one", file
        // 0 is "one 0" and 2000 x, 2005 bytes. The same seed and number give the same bytes again,
        // so releases 1.0 and 1.1 share their first five contents.
        for (int i = 0; i < count; ++i)
            writeFile(release / ("data/file" + std::to_string(i) + ".txt"),
                      seed + " " + std::to_string(i) + std::string(2000 + i, 'x'));
        PublishOptions options;
        options.release = release;
        options.out = tree();
        options.branch = "release";
        options.filesUrl = kFilesUrl;
        options.servers = {"https://updates.example"};
        options.replace = true;
        options.releaseId = id;
        options.quiet = true;
        std::ostringstream out;
        Failure failure;
        ASSERT_TRUE(runCommand(options, out, nullptr, failure)) << failure.message;
    }

    // The JSON summary of a push to remotes, and its failure.
    rapidjson::Document push(const std::vector<std::string>& remotes, Failure& failure,
                             bool dryRun = false) {
        PublishOptions options;
        options.dryRun = dryRun;
        options.command = Command::Push;
        options.out = tree();
        options.remotes = remotes;
        options.quiet = true;
        options.json = true;
        std::ostringstream out;
        // The result is dropped, so callers judge the push by failure.code. Without JSON in out
        // the document stays null and must not be indexed.
        runCommand(options, out, nullptr, failure);
        rapidjson::Document summary;
        summary.Parse(out.str().c_str());
        return summary;
    }

    testing_support::TempFolder folder_;
};

// Every file the mirror's live list names is on the mirror with the size the list gives.
// Empty when so, else what is missing.
std::string missingFromMirror(const fs::path& mirror) {
    std::string text;
    std::error_code code;
    // A mirror without a live list serves no release yet, so nothing can be missing.
    if (!fs::exists(mirror / kLive, code))
        return {};
    text = readFile(mirror / kLive);
    std::vector<ManifestEntry> entries;
    std::string id;
    // A list caught half written fails to parse and is reported like a missing file.
    if (!readManifestJson(text, entries, id))
        return "the live list is not a whole list";
    for (const ManifestEntry& entry : entries) {
        if (entry.shouldBeRemoved)
            continue;
        const fs::path file = mirror / entry.url.substr(std::string(kFilesUrl).size() + 1);
        // The size comparison catches a copy still being written; a failed file_size returns the
        // largest value, which counts as a mismatch too.
        if (!fs::exists(file, code) || (entry.size && fs::file_size(file, code) != *entry.size))
            return entry.filename + " (" + file.string() + ")";
    }
    return {};
}

TEST_F(PushTest, AMirrorGetsTheTreeAndASecondPushUploadsOnlyWhatChanged) {
    publishRelease("1.0", "one", 5);
    const fs::path mirror = folder_.path() / "mirror";
    Failure failure;
    rapidjson::Document dry = push({mirror.string()}, failure, true);
    ASSERT_EQ(failure.code, ExitCode::Ok) << failure.message;
    EXPECT_EQ(dry["mirrors"][0]["uploaded"].GetUint64(), 7u);  // would be
    // The dry run must leave nothing behind, or the first real push below would not start from an
    // empty mirror and upload all 7.
    EXPECT_FALSE(fs::exists(mirror));
    rapidjson::Document first = push({mirror.string()}, failure);
    ASSERT_EQ(failure.code, ExitCode::Ok) << failure.message;
    // 5 contents, the list, the server list.
    EXPECT_EQ(first["mirrors"][0]["uploaded"].GetUint64(), 7u);
    EXPECT_EQ(readFile(mirror / kLive), readFile(tree() / kLive));
    EXPECT_EQ(missingFromMirror(mirror), "");
    for (const auto& entry : fs::recursive_directory_iterator(mirror))
        EXPECT_FALSE(entry.is_regular_file() &&
                     entry.path().string().find("/.publish/") != std::string::npos)
            << entry.path();
    EXPECT_FALSE(fs::exists(mirror / "nginx.conf"));

    rapidjson::Document again = push({mirror.string()}, failure);
    EXPECT_EQ(again["mirrors"][0]["uploaded"].GetUint64(), 0u);
    EXPECT_EQ(again["mirrors"][0]["already_there"].GetUint64(), 7u);

    // A file more: its content and the list.
    publishRelease("1.1", "one", 6);
    rapidjson::Document patch = push({mirror.string()}, failure);
    EXPECT_EQ(patch["mirrors"][0]["uploaded"].GetUint64(), 2u);
    EXPECT_EQ(readFile(mirror / kLive), readFile(tree() / kLive));
}

TEST_F(PushTest, AFailingMirrorIsNamedAndKeepsItsListsWhileTheOthersAreFilled) {
    publishRelease("1.0", "one", 3);
    const fs::path bad = folder_.path() / "bad", good = folder_.path() / "good";
    Failure failure;
    push({bad.string()}, failure);
    ASSERT_EQ(failure.code, ExitCode::Ok) << failure.message;
    // Taken before the second release is published, to show later that the failed push left this
    // list alone.
    const std::string before = readFile(bad / kLive);
    publishRelease("2.0", "two", 3);
    // A folder where the new content must go: its upload fails.
    for (const auto& entry : fs::recursive_directory_iterator(tree() / "files"))
        if (entry.is_regular_file() && !fs::exists(bad / fs::relative(entry.path(), tree())))
            fs::create_directories(bad / fs::relative(entry.path(), tree()) / "in-the-way");

    // The bad mirror is named first, so a push that gave up at its first failure would leave the
    // good one unfilled.
    rapidjson::Document summary = push({bad.string(), good.string()}, failure);
    EXPECT_EQ(failure.code, ExitCode::Io);
    EXPECT_NE(failure.message.find(bad.string()), std::string::npos) << failure.message;
    // A failed push still has to write its summary, and indexing a null document would trip an
    // assertion inside rapidjson.
    ASSERT_TRUE(summary.IsObject());
    ASSERT_EQ(summary["failed"].Size(), 1u);
    EXPECT_EQ(std::string(summary["failed"][0].GetString()), bad.string());
    EXPECT_EQ(readFile(bad / kLive), before);
    EXPECT_EQ(readFile(good / kLive), readFile(tree() / kLive));
    EXPECT_EQ(missingFromMirror(good), "");
}

TEST_F(PushTest, RefusesCredentialsOnTheCommandLine) {
    publishRelease("1.0", "one", 1);
    Failure failure;
    // The remote is an rclone connection string with keys in it. The push must refuse it as a
    // usage error, and the message must not repeat the secret.
    push({":s3,access_key_id=AKIA,secret_access_key=hunter2:bucket"}, failure);
    EXPECT_EQ(failure.code, ExitCode::Usage);
    EXPECT_EQ(failure.message.find("hunter2"), std::string::npos) << failure.message;
}

// The push as a process in a group of its own, so a kill ends its rclone too.
pid_t startPush(const fs::path& tree, const fs::path& mirror, const fs::path& log) {
    std::vector<std::string> all = {BRUMEWELL_PUBLISH_EXECUTABLE,
                                    "push",
                                    "--out",
                                    tree.string(),
                                    "--to",
                                    mirror.string(),
                                    "--quiet",
                                    "--json"};
    // These pointers go into the strings of all, so they are collected once it is complete, and it
    // has to live until the spawn.
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child the leader of a new group whose id is its own pid, which is what
    // lets the test signal -pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    // posix_spawn returns its error and does not search PATH, so the executable is given as a
    // path. Callers must check for -1 before they signal the group.
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit gives its code and a signal its negated number, so a SIGKILL reads as -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST_F(PushTest, APushKilledAtRandomMomentsNeverServesAListNamingAMissingFile) {
    publishRelease("1.0", "one", 40);
    const fs::path mirror = folder_.path() / "mirror";
    Failure failure;
    push({mirror.string()}, failure);
    ASSERT_EQ(failure.code, ExitCode::Ok) << failure.message;
    publishRelease("2.0", "two", 200);

    std::atomic<bool> polling{true};
    std::string seen;
    // The poller alone writes seen until it is joined, so the string needs no lock; it stops at
    // the first fault to keep that message.
    std::thread poller([&] {
        while (polling && seen.empty())
            seen = missingFromMirror(mirror);
    });
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 400);
    for (int run = 0; run < 4; ++run) {
        const pid_t pid = startPush(tree(), mirror, folder_.path() / "push.log");
        ASSERT_GT(pid, 0);
        // A delay of 0 to 400 ms can end before the first upload or after the last. Each run goes
        // on from what the one before left on the mirror.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        kill(-pid, SIGKILL);
        // The exit status is ignored because the push may have finished before the kill; waiting
        // reaps it before the next run starts.
        waitExit(pid);
    }
    polling = false;
    poller.join();
    EXPECT_EQ(seen, "") << "a live list named a file the mirror lacked";

    // What the kills left for the last push: exactly the files the mirror lacks or holds in
    // part (a copy cut off by the kill).
    std::size_t lacking = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree() / "files")) {
        const fs::path copy = mirror / fs::relative(entry.path(), tree());
        if (entry.is_regular_file() &&
            (!fs::exists(copy) || fs::file_size(copy) != entry.file_size()))
            ++lacking;
    }
    // Compared before the last push, which makes the two lists equal.
    const bool listsCurrent = readFile(mirror / kLive) == readFile(tree() / kLive);
    rapidjson::Document last = push({mirror.string()}, failure);
    ASSERT_EQ(failure.code, ExitCode::Ok) << failure.message;
    // With 30 files lacking and the old list still live, 31 uploads are due; if a run had finished
    // before its kill, none are. The server list is unchanged since the first push and adds
    // nothing.
    EXPECT_EQ(last["mirrors"][0]["uploaded"].GetUint64(), lacking + (listsCurrent ? 0 : 1));
    EXPECT_EQ(readFile(mirror / kLive), readFile(tree() / kLive));
    EXPECT_EQ(missingFromMirror(mirror), "");
}

}  // namespace
