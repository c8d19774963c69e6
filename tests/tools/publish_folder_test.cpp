// The publisher's own folder and history against what a disk can hold: links where its work
// folders belong, history names it did not write, a live list cut short, a list too large for
// the updater. None of them may abort a command or change a byte outside the tree.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/answer_limits.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/list_size.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_history.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;
using testing_support::readFile;
using testing_support::writeFile;

// Every file below folder with its bytes.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            found[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    return found;
}

class PublishFolderTest : public testing::Test {
protected:
    void SetUp() override { writeFile(release() / "bin/app", "binary"); }
    fs::path release() const { return folder_.path() / "release"; }
    fs::path tree() const { return folder_.path() / "tree"; }
    fs::path scratch() const { return folder_.path() / "scratch"; }
    fs::path history() const { return historyFolder(tree(), "release"); }

    PublishOptions command(Command which, const std::string& id = "") const {
        PublishOptions o;
        o.command = which;
        o.release = release();
        o.out = tree();
        o.branch = "release";
        o.releaseId = id;
        o.filesUrl = "https://files.example";
        o.servers = {"https://mirror.example"};
        o.replace = true;
        o.quiet = true;
        return o;
    }
    bool run(const PublishOptions& o, Failure& failure) {
        std::ostringstream out;
        return runCommand(o, out, nullptr, failure);
    }
    void mustRun(const PublishOptions& o) {
        Failure failure;
        ASSERT_TRUE(run(o, failure)) << failure.message;
    }

    testing_support::TempFolder folder_;
};

// A work folder moved elsewhere (a larger disk) and linked back: every command that writes the
// tree refuses it by name, and the folder it names keeps what it held.
TEST_F(PublishFolderTest, RefusesAWorkFolderThatIsALink) {
    for (const auto& [label, linked] : std::vector<std::pair<const char*, fs::path>>{
             {"the work folder", workFolder(tree())},
             {"its temporaries", temporaryFolder(tree())},
             {"the history", historyRoot(tree())},
             {"a product's history", historyFolder(tree(), "release").parent_path()},
             {"a branch's history", historyFolder(tree(), "release")}}) {
        SCOPED_TRACE(label);
        fs::remove_all(tree());
        fs::remove_all(scratch());
        mustRun(command(Command::Publish, "v1"));
        fs::create_directories(scratch().parent_path());
        fs::rename(linked, scratch());
        writeFile(scratch() / "user.txt", "a user's file");
        fs::create_directory_symlink(scratch(), linked);
        const std::map<std::string, std::string> before = contentsOf(scratch());

        for (Command which : {Command::Publish, Command::Prune, Command::Rollback}) {
            Failure failure;
            EXPECT_FALSE(run(command(which, "v2"), failure));
            EXPECT_EQ(failure.code, ExitCode::BadRelease);
            EXPECT_NE(failure.message.find(linked.string() + " is a link"), std::string::npos)
                << failure.message;
        }
        EXPECT_EQ(contentsOf(scratch()), before);
    }
}

// A history name with a number beyond what the tool counts to is skipped with a warning:
// listing, publishing and pruning go on, and the file stays.
TEST_F(PublishFolderTest, SkipsAHistoryFileWhoseNumberDoesNotFit) {
    mustRun(command(Command::Publish, "v1"));
    const fs::path odd = history() / "99999999999999999999999.v9.json";
    writeFile(odd, "{}");
    mustRun(command(Command::ListReleases));
    writeFile(release() / "bin/app", "binary, second");
    mustRun(command(Command::Publish, "v2"));
    PublishOptions prune = command(Command::Prune);
    prune.keep = 1;
    mustRun(prune);
    const std::vector<HistoryEntry> entries = readHistory(history());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "v2");
    EXPECT_EQ(readFile(odd), "{}");
}

// After a rollback the live list is cut short: prune removes nothing and names the branch,
// so the history copy that is the only whole one of the live release stays.
TEST_F(PublishFolderTest, PruneRefusesWhileALiveListDoesNotParse) {
    mustRun(command(Command::Publish, "v1"));
    writeFile(release() / "bin/app", "binary, second");
    mustRun(command(Command::Publish, "v2"));
    mustRun(command(Command::Rollback));
    const fs::path live = manifestPath(tree(), "release");
    const std::string whole = readFile(live);
    writeFile(live, whole.substr(0, whole.size() / 2));
    const std::map<std::string, std::string> before = contentsOf(tree());

    PublishOptions prune = command(Command::Prune);
    prune.keep = 1;
    Failure failure;
    EXPECT_FALSE(run(prune, failure));
    EXPECT_EQ(failure.code, ExitCode::BadRelease);
    EXPECT_NE(failure.message.find("branch release"), std::string::npos) << failure.message;
    std::map<std::string, std::string> after = contentsOf(tree());
    after.erase(fs::relative(lockPath(tree()), tree()).string());
    std::map<std::string, std::string> expected = before;
    expected.erase(fs::relative(lockPath(tree()), tree()).string());
    EXPECT_EQ(after, expected);
}

TEST(ListSizeTest, RefusesAListTheUpdaterWouldNotRead) {
    Failure failure;
    EXPECT_TRUE(listFitsUpdater(net::kMaxAnswerBytes, failure));
    EXPECT_FALSE(listFitsUpdater(net::kMaxAnswerBytes + 1, failure));
    EXPECT_EQ(failure.code, ExitCode::BadRelease);
    EXPECT_NE(failure.message.find(std::to_string(net::kMaxAnswerBytes + 1)), std::string::npos);
    EXPECT_NE(failure.message.find(std::to_string(net::kMaxAnswerBytes) + " bytes the updater"),
              std::string::npos)
        << failure.message;
}

// The tree renamed away and a link to another tree put in its place once the first file of a
// release is stored: the run goes on in the tree it locked, and the tree the link names keeps
// every byte it held.
TEST_F(PublishFolderTest, ATreeReplacedByALinkMidPublishRedirectsNothing) {
    mustRun(command(Command::Publish, "v1"));
    const fs::path other = folder_.path() / "other";
    fs::copy(tree(), other, fs::copy_options::recursive);
    const std::map<std::string, std::string> otherBefore = contentsOf(other);
    // Several files of bytes that do not compress, so that storing them takes a while after
    // the first is in place.
    std::mt19937 random(36);
    for (int i = 0; i < 8; ++i) {
        std::string bytes(2 << 20, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        writeFile(release() / ("data/" + std::to_string(i) + ".bin"), bytes);
    }
    const fs::path moved = folder_.path() / "tree-moved";
    const std::map<std::string, std::string> storedBefore = contentsOf(tree() / "files");
    std::atomic<bool> done{false};
    bool swapped = false;
    std::thread swapper([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            std::error_code ignored;
            std::size_t stored = 0;
            for (const auto& entry : fs::recursive_directory_iterator(tree() / "files", ignored))
                stored += entry.is_regular_file(ignored) ? 1 : 0;
            if (stored > storedBefore.size()) {
                fs::rename(tree(), moved);
                fs::create_directory_symlink(other, tree());
                swapped = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Failure failure;
    std::ostringstream out;
    const auto started = std::chrono::steady_clock::now();
    const bool published = runCommand(command(Command::Publish, "v2"), out, nullptr, failure);
    done = true;
    swapper.join();
    ASSERT_TRUE(swapped) << "the publish ended before the tree was replaced";
    const std::map<std::string, std::string> otherAfter = contentsOf(other);
    std::string names;  // not the megabytes a difference would print
    for (const auto& [name, bytes] : otherAfter)
        names += " " + name;
    EXPECT_TRUE(otherAfter == otherBefore) << "the other tree holds" << names;
    // What the user reads names the tree as given, not the way the writes reached it.
    if (published) {
        EXPECT_NE(readFile(manifestPath(moved, "release")).find("v2"), std::string::npos);
        EXPECT_NE(out.str().find(manifestPath(tree(), "release").string()), std::string::npos)
            << out.str();
    } else {
        EXPECT_NE(failure.message.find(tree().string()), std::string::npos) << failure.message;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

}  // namespace
