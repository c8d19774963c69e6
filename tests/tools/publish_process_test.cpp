// brumewell-publish as a process: exit codes, a full disk, two runs at once and runs killed
// at random moments.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"

// Starts the publisher as child processes and judges them by exit code, by what they print to a
// file and by the tree they leave. A run goes from publishArguments through startPublish to
// waitExit, and checkLiveList then holds the live list against the store. A started process has to
// be waited for, since only waitExit tells how it ended. The full-disk test alone calls runCommand
// in this process, to read the Failure itself. Each test has a temporary folder of its own, so no
// tree or lock is shared between tests.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace publish;

using testing_support::readFile;
using testing_support::writeFile;

// Starts the publisher with arguments, its output to log. Returns its process id.
pid_t startPublish(const std::vector<std::string>& arguments, const fs::path& log) {
    // The executable's path goes first because it serves twice: as argv[0] and as the file to
    // start. posix_spawn does not search PATH.
    std::vector<std::string> all = {BRUMEWELL_PUBLISH_EXECUTABLE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, so all must neither grow nor go away before
    // posix_spawn returns. The loop takes references because pointers into copies would dangle.
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_APPEND lets many runs share one log: a later run adds to it, and two runs at once do not
    // overwrite each other's lines. The file is opened in the child, so the test's own output
    // stays where it was.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn returns the error number and leaves pid unspecified when it fails, so pid is set
    // back to -1, the value runPublish checks for.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Folds both ways a process can end into one number: its exit code, or the signal that ended it,
// negated. A run stopped by SIGKILL gives -9, which no exit code can equal.
int waitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int runPublish(const std::vector<std::string>& arguments, const fs::path& log) {
    const pid_t pid = startPublish(arguments, log);
    return pid < 0 ? -1 : waitExit(pid);
}

// --replace is always there because the tests publish one branch repeatedly, and a branch already
// published is refused without it. The id tells afterwards which run's list is live.
std::vector<std::string> publishArguments(const fs::path& release, const fs::path& tree,
                                          const std::string& id) {
    return {"--release",    release.string(),
            "--out",        tree.string(),
            "--branch",     "release",
            "--files-url",  "https://f",
            "--server",     "https://s",
            "--replace",    "--quiet",
            "--release-id", id};
}

// Every file the live list names is in the store with its size; the list's release id.
std::string checkLiveList(const fs::path& tree) {
    std::vector<ManifestEntry> entries;
    std::string id;
    EXPECT_TRUE(readManifestJson(readFile(manifestPath(tree, "release")), entries, id));
    for (const ManifestEntry& entry : entries) {
        std::error_code code;
        // With an error_code, file_size does not throw for a missing file but returns the largest
        // uintmax_t. That differs from the listed size, so the expectation fails and prints the
        // cause.
        EXPECT_EQ(fs::file_size(tree / storedFileName(entry.md5), code), entry.size.value_or(0))
            << id << " " << entry.filename << " " << code.message();
    }
    return id;
}

// A release of count files of bytes each, every byte set by seed.
void makeRelease(const fs::path& folder, int count, std::size_t bytes, char seed) {
    // Parts of an earlier release must not stay behind. Part i is filled with seed + i, so the
    // parts of one release all differ and none can share another's stored file.
    fs::remove_all(folder);
    for (int i = 0; i < count; ++i)
        writeFile(folder / ("data/part" + std::to_string(i) + ".pak"),
                  std::string(bytes, static_cast<char>(seed + i)));
}

// The steps build on each other: the first publish makes the branch that the second is refused
// for, and also the lock file opened further down. 2 stands for a bad command line, 3 for
// something refused, 5 for a locked tree.
TEST(PublishCommandTest, ExitCodes) {
    testing_support::TempFolder folder;
    const fs::path log = folder.path() / "log";
    const std::string tree = (folder.path() / "tree").string();
    const std::string release = (folder.path() / "release").string();
    writeFile(folder.path() / "release/a", "a");
    const std::vector<std::string> base = {"--out",       tree,        "--branch", "b",
                                           "--files-url", "https://f", "--server", "https://s"};
    const auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), base.begin(), base.end());
        return extra;
    };
    EXPECT_EQ(runPublish({"--help"}, log), 0);
    EXPECT_EQ(runPublish({"--version"}, log), 0);
    EXPECT_NE(readFile(log).find("brumewell-publish 0.2.8\n"), std::string::npos);
    EXPECT_EQ(runPublish({"--release"}, log), 2);
    EXPECT_EQ(runPublish(with({"--release", "/nonexistent"}), log), 3);
    EXPECT_EQ(runPublish(with({"--release", release}), log), 0);
    EXPECT_EQ(runPublish(with({"--release", release}), log), 3);  // published, no --replace
    EXPECT_EQ(runPublish(with({"--release", release, "--replace", "--release-id", "a b"}), log), 2);
    // Plays the other publisher. An flock belongs to the open file, so a child that opens the same
    // path meets a lock it does not hold. Without --no-wait such a child would wait for as long as
    // this test keeps the lock.
    const int lockFd = open((folder.path() / "tree/.publish/lock").c_str(), O_RDWR);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
    EXPECT_EQ(runPublish(with({"--release", release, "--replace", "--no-wait"}), log), 5);
    EXPECT_NE(readFile(log).find("brumewell-publish: another brumewell-publish is writing"),
              std::string::npos);
    // With --json every exit answers with one object on standard output.
    const fs::path json = folder.path() / "json";
    const std::vector<std::pair<std::vector<std::string>, std::string>> answers = {
        {with({"--release", release, "--replace", "--no-wait", "--json"}),
         R"({"ok":false,"exit_code":5,"error":"another brumewell-publish is writing)"},
        {{"push", "--out", tree, "--json", "--no-wait", "--to", tree + "-mirror"},
         R"({"ok":false,"exit_code":5,)"},
        {{"--bogus", "--json"}, R"({"ok":false,"exit_code":2,"error":"unknown option --bogus)"}};
    for (const auto& [arguments, answer] : answers) {
        // startPublish appends, so an answer left from the previous row could satisfy the search
        // for this one.
        fs::remove(json);
        const pid_t pid = startPublish(arguments, json);
        ASSERT_GT(pid, 0);
        waitExit(pid);
        EXPECT_NE(readFile(json).find(answer), std::string::npos) << readFile(json);
    }
    close(lockFd);
    // A certificate that does not exist would stop nginx at its next reload: refused.
    EXPECT_EQ(runPublish(with({"--release", release, "--replace", "--nginx-certificate",
                               "/etc/missing/fullchain.pem"}),
                         log),
              3);
    EXPECT_NE(readFile(log).find("the nginx certificate /etc/missing/fullchain.pem does not exist"),
              std::string::npos);
}

// A release engineer's key work from the command line alone: root and signing keys, the first
// keys document, a revocation, a rotation, a resign, and the codes of what is refused.
TEST(PublishCommandTest, KeysFromTheCommandLine) {
    testing_support::TempFolder folder;
    const fs::path log = folder.path() / "log";
    const std::string tree = (folder.path() / "tree").string();
    const auto path = [&](const std::string& name) { return (folder.path() / name).string(); };
    writeFile(folder.path() / "release/a", "a");
    ASSERT_EQ(runPublish({"--make-root-key", path("root")}, log), 0);
    ASSERT_EQ(runPublish({"--make-root-key", path("root")}, log), 4);  // never overwritten
    ASSERT_EQ(runPublish({"--make-root-key", path("root2")}, log), 0);
    ASSERT_EQ(runPublish({"--make-key", path("list1")}, log), 0);
    ASSERT_EQ(runPublish({"--make-key", path("list2")}, log), 0);
    const std::string root = path("root/root-key.pem"), root2 = path("root2/root-key.pem");
    const std::string list1 = path("list1/signing-key.pem"), list2 = path("list2/signing-key.pem");
    ASSERT_EQ(runPublish({"--release", path("release"), "--out", tree, "--branch", "release",
                          "--files-url", "https://f", "--server", "https://s", "--quiet",
                          "--signing-key", list1},
                         log),
              0);
    EXPECT_EQ(runPublish({"sign-keys", "--out", tree, "--root-key", root, "--list-key",
                          path("list1/signing-key.pub.pem")},
                         log),
              0);
    // Revoking list1: the next document names list2 only; a resign with list1 now warns.
    EXPECT_EQ(runPublish({"sign-keys", "--out", tree, "--root-key", root, "--list-key",
                          path("list2/signing-key.pub.pem")},
                         log),
              0);
    EXPECT_EQ(runPublish({"resign", "--out", tree, "--branch", "release", "--signing-key", list1,
                          "--expires-in", "3"},
                         log),
              0);
    EXPECT_NE(readFile(log).find("is not in keys document 2"), std::string::npos) << readFile(log);
    EXPECT_EQ(runPublish({"sign-keys", "--out", tree, "--root-key", root2, "--list-key",
                          path("list2/signing-key.pub.pem")},
                         log),
              3);  // not a root
    EXPECT_EQ(runPublish({"rotate-root", "--out", tree, "--root-key", root, "--new-root",
                          path("root2/root-key.pub.pem")},
                         log),
              0);
    EXPECT_EQ(runPublish({"sign-keys", "--out", tree, "--root-key", root2, "--list-key",
                          path("list2/signing-key.pub.pem")},
                         log),
              0);
    EXPECT_EQ(runPublish({"sign-keys", "--out", tree, "--root-key", root, "--list-key",
                          path("list2/signing-key.pub.pem")},
                         log),
              3);  // the old root signs no more
    EXPECT_EQ(runPublish({"resign", "--out", tree, "--branch", "release"}, log), 2);
    const fs::path shown = folder.path() / "shown";
    // Only accepted changes take a number: list1 made document 1, list2 document 2, the rotation 3
    // and root2's signing 4. The two refused sign-keys runs left the count alone. The output goes
    // to a fresh file so that position 0 can be checked.
    EXPECT_EQ(runPublish({"show-keys", "--out", tree}, shown), 0);
    EXPECT_EQ(readFile(shown).find("keys document 4, expires "), 0u) << readFile(shown);
    const int lockFd = open((folder.path() / "tree/.publish/lock").c_str(), O_RDWR);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
    EXPECT_EQ(runPublish({"resign", "--out", tree, "--branch", "release", "--signing-key", list2,
                          "--no-wait"},
                         log),
              5);
    EXPECT_EQ(runPublish({"sign-keys", "--out", tree, "--root-key", root2, "--list-key",
                          path("list2/signing-key.pub.pem"), "--no-wait"},
                         log),
              5);
    close(lockFd);
}

// The tests run as root: a small tmpfs stands for a full disk.
TEST(PublishCommandTest, FullDiskIsReportedAsSuch) {
    testing_support::TempFolder folder;
    const fs::path small = folder.path() / "small";
    fs::create_directories(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Three parts of 600 KiB into 1024 KiB: one can fit, two cannot. The release itself lies
    // outside the small mount and takes no room there.
    makeRelease(folder.path() / "release", 3, 600 * 1024, 'a');
    PublishOptions options;
    options.release = folder.path() / "release";
    options.out = small / "tree";
    options.branch = "release";
    options.filesUrl = "https://f";
    options.servers = {"https://s"};
    std::ostringstream out;
    Failure failure;
    const bool published = runCommand(options, out, nullptr, failure);
    EXPECT_FALSE(published);
    EXPECT_EQ(failure.code, ExitCode::Io);
    EXPECT_NE(failure.message.find("No space left on device"), std::string::npos)
        << failure.message;
    EXPECT_NE(failure.message.find("part"), std::string::npos) << failure.message;
    EXPECT_FALSE(fs::exists(manifestPath(small / "tree", "release")));
    EXPECT_TRUE(fs::is_empty(temporaryFolder(small / "tree")));
    // From the mount to here the checks are EXPECT, not ASSERT: an early return would leave the
    // tmpfs mounted.
    umount2(small.c_str(), MNT_DETACH);
}

TEST(PublishCommandTest, TwoRunsAtOnceNeverListAMissingFile) {
    testing_support::TempFolder folder;
    const fs::path tree = folder.path() / "tree";
    const fs::path log = folder.path() / "log";
    makeRelease(folder.path() / "a", 40, 2 << 20, 'a');
    // 'A' is 65 and 'a' is 97, so b's parts use the bytes 65 to 104 and a's 97 to 136. Eight
    // contents (97 to 104) are in both releases under different names, so the second run meets
    // files the first has stored.
    makeRelease(folder.path() / "b", 40, 2 << 20, 'A');
    std::atomic<bool> done{false};
    std::atomic<int> listsRead{0};
    std::thread reader([&] {
        while (!done) {
            if (fs::exists(manifestPath(tree, "release"))) {
                checkLiveList(tree);
                ++listsRead;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const pid_t first = startPublish(publishArguments(folder.path() / "a", tree, "a"), log);
    // Wait until the first run holds the lock.
    bool held = false;
    // Polls up to 2000 times, 1 ms apart. open fails until the first run has made the lock file;
    // after that a refused LOCK_NB shows that the run holds it. If the test gets the lock itself,
    // close gives it back at once.
    for (int i = 0; i < 2000 && !held; ++i) {
        const int fd = open(lockPath(tree).c_str(), O_RDWR);
        if (fd >= 0) {
            held = flock(fd, LOCK_EX | LOCK_NB) != 0;
            close(fd);
        }
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::string> noWait = publishArguments(folder.path() / "b", tree, "b");
    noWait.push_back("--no-wait");
    const int refused = runPublish(noWait, log);
    // Without --no-wait this run waits its turn behind a, so b's list is the one that must be live
    // at the end.
    const pid_t second = startPublish(publishArguments(folder.path() / "b", tree, "b"), log);
    EXPECT_EQ(waitExit(first), 0) << readFile(log);
    EXPECT_EQ(waitExit(second), 0) << readFile(log);
    done = true;
    reader.join();
    if (held) {
        EXPECT_EQ(refused, 5) << readFile(log);
    }
    EXPECT_EQ(checkLiveList(tree), "b");
    // Without a single list read while the runs were going, the reader thread would have checked
    // nothing and the test would pass for no reason.
    EXPECT_GT(listsRead.load(), 0);
}

TEST(PublishCommandTest, KilledRunsLeaveTheOldOrTheNewTree) {
    testing_support::TempFolder folder;
    const fs::path tree = folder.path() / "tree";
    const fs::path release = folder.path() / "release";
    const fs::path log = folder.path() / "log";
    makeRelease(release, 30, 2 << 20, 'a');
    ASSERT_EQ(runPublish(publishArguments(release, tree, "v0"), log), 0) << readFile(log);
    std::mt19937 random(std::random_device{}());
    std::vector<std::string> published = {"v0"};
    for (int round = 1; round <= 6; ++round) {
        const std::string id = "v" + std::to_string(round);
        // Each round moves the fill bytes up by one: v0 has 97 to 126 and v1 98 to 127, so 29 of
        // the 30 contents are already known and one 2 MiB file is new.
        makeRelease(release, 30, 2 << 20, static_cast<char>('a' + round));
        const pid_t pid = startPublish(publishArguments(release, tree, id), log);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        kill(pid, SIGKILL);
        // A run that finished before the signal is still unreaped, so kill does nothing to it and
        // its code 0 is read here. Any other result leaves open whether the list went live, which
        // the next lines settle by reading it.
        if (waitExit(pid) == 0)
            published.push_back(id);
        const std::string live = checkLiveList(tree);
        EXPECT_TRUE(live == published.back() || live == id) << live;
        if (live == id && published.back() != id)
            published.push_back(id);  // killed after its list went live
    }
    // A killed run cannot tidy up, but the system drops its flock with the process. The next run
    // must therefore get the lock, finish and clear the temporary folder.
    ASSERT_EQ(runPublish(publishArguments(release, tree, "final"), log), 0) << readFile(log);
    EXPECT_EQ(checkLiveList(tree), "final");
    EXPECT_TRUE(fs::is_empty(temporaryFolder(tree)));
}

}  // namespace
