// The publisher's own folder and history against what a disk can hold: links where its work
// folders belong, history names it did not write, a live list cut short, a list too large for
// the updater. None of them may abort a command or change a byte outside the tree.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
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

}  // namespace
