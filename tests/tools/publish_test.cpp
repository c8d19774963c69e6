// brumewell-publish: options, the layout rules and what it refuses.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/md5.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/nginx_config.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_files.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;

void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(PublishOptionsTest, ParsesRepeatedOptionsAndTrimsUrls) {
    PublishOptions options;
    std::string error;
    ASSERT_TRUE(
        parsePublishOptions({"--release", "r", "--out", "t", "--branch", "beta", "--files-url",
                             "https://f/", "--server", "https://a/", "--server", "https://b",
                             "--may-be-modified", "*.ini", "--remove", "old.dll", "--replace"},
                            options, error))
        << error;
    EXPECT_EQ(options.filesUrl, "https://f");
    EXPECT_EQ(options.servers, (std::vector<std::string>{"https://a", "https://b"}));
    EXPECT_EQ(options.mayBeModified, std::vector<std::string>{"*.ini"});
    EXPECT_EQ(options.remove, std::vector<std::string>{"old.dll"});
    EXPECT_TRUE(options.replace);
}

TEST(PublishOptionsTest, RefusesIncompleteCommandLines) {
    const std::vector<std::string> full = {"--release",   "r", "--out",    "t", "--branch", "b",
                                           "--files-url", "u", "--server", "s"};
    for (std::size_t drop = 0; drop < full.size(); drop += 2) {
        std::vector<std::string> arguments = full;
        arguments.erase(arguments.begin() + static_cast<long>(drop),
                        arguments.begin() + static_cast<long>(drop) + 2);
        PublishOptions options;
        std::string error;
        EXPECT_FALSE(parsePublishOptions(arguments, options, error)) << full[drop];
        EXPECT_NE(error.find("required"), std::string::npos) << error;
    }
    PublishOptions options;
    std::string error;
    EXPECT_FALSE(parsePublishOptions({"--bogus", "x"}, options, error));
    EXPECT_FALSE(parsePublishOptions({"--release"}, options, error));
    EXPECT_EQ(error, "missing value for --release");
}

TEST(PublishedTreeTest, ProductAndManifestPathFollowTheUpdater) {
    EXPECT_EQ(productForBranch("release"), "player-win");
    const std::string hashed = net::md5Hex("player-win_brumewell");
    for (const char* branch : {"beta", "Release", "release ", ""})
        EXPECT_EQ(productForBranch(branch), hashed) << '"' << branch << '"';
    EXPECT_EQ(manifestPath("/t", "release"),
              fs::path("/t/updater/check_update/player-win/release.json"));
    EXPECT_EQ(manifestPath("/t", "my beta/1"),
              fs::path("/t/updater/check_update/" + hashed + "/my%20beta%2F1.json"));
    EXPECT_EQ(storedFileName("0123456789abcdef0123456789abcdef"),
              "files/01/0123456789abcdef0123456789abcdef");
}

TEST(ReleaseFilesTest, PathRulesAndModes) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"a.dll", true},        {"lib/b.so", true}, {".hidden/x", true},  {"", false},
                 {"/etc/passwd", false}, {"../x", false},    {"a/../../x", false}, {"a//b", false},
                 {"a/./b", false},       {"a/", false},      {"C:/x", false},      {"a\\b", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isSafeRelativePath(c.name), c.safe) << c.name;

    EXPECT_EQ(accessModeText(fs::perms(0755)), "0755");
    EXPECT_EQ(accessModeText(fs::perms(04711)), "4711");
    EXPECT_TRUE(matchesAny("cfg/user.ini", {"*.ini"}));
    EXPECT_TRUE(matchesAny("cfg/user.ini", {"x", "cfg/*"}));
    EXPECT_FALSE(matchesAny("bin/user.dll", {"*.ini", "cfg/*"}));
}

TEST(NginxConfigTest, ServesTheTreeAndFiltersTheParameters) {
    const std::string config = nginxConfig("/srv/brumewell tree");
    EXPECT_NE(config.find("root \"/srv/brumewell tree\";"), std::string::npos);
    EXPECT_NE(config.find("location = /api/v1/update_servers_list.json"), std::string::npos);
    EXPECT_NE(
        config.find(
            "try_files /updater/check_update/$brumewell_product/$brumewell_branch.json =404;"),
        std::string::npos);
    EXPECT_NE(config.find("location /files/"), std::string::npos);
    EXPECT_NE(config.find("location = / {"), std::string::npos);  // the mirror probe
    EXPECT_TRUE(isNginxSafePath("/srv/tree"));
    for (const char* bad : {"/srv/\"x", "/srv/$x", "/srv/x;y", "/srv/{x}", "/srv/a\\b"})
        EXPECT_FALSE(isNginxSafePath(bad)) << bad;
}

class PublishTest : public testing::Test {
protected:
    void SetUp() override {
        writeFile(release() / "bin/app", "binary");
        fs::permissions(release() / "bin/app", fs::perms(0755));
        writeFile(release() / "cfg/user.ini", "defaults");
        writeFile(release() / "copy-of-app", "binary");
    }
    fs::path release() const { return folder_.path() / "release"; }
    fs::path tree() const { return folder_.path() / "tree"; }

    PublishOptions options(const std::string& branch) const {
        PublishOptions o;
        o.release = release();
        o.out = tree();
        o.branch = branch;
        o.filesUrl = "https://files.example";
        o.servers = {"https://mirror.example"};
        return o;
    }
    bool publish(const PublishOptions& o, std::string& error) {
        std::ostringstream out;
        return publishRelease(o, out, error);
    }

    testing_support::TempFolder folder_;
};

TEST_F(PublishTest, WritesTheTreeAndStoresSharedContentOnce) {
    std::string error;
    ASSERT_TRUE(publish(options("release"), error)) << error;
    const std::string md5 = net::md5Hex("binary");
    EXPECT_EQ(readFile(tree() / storedFileName(md5)), "binary");
    std::size_t stored = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree() / "files"))
        stored += entry.is_regular_file();
    EXPECT_EQ(stored, 2u);  // "binary" twice, "defaults" once
    const std::string manifest = readFile(manifestPath(tree(), "release"));
    EXPECT_NE(manifest.find("\"url\": \"https://files.example/" + storedFileName(md5) + "\""),
              std::string::npos);
    EXPECT_NE(manifest.find("\"access_mode\": \"0755\""), std::string::npos);
    EXPECT_NE(readFile(serverListPath(tree())).find("https://mirror.example"), std::string::npos);
    EXPECT_NE(readFile(nginxConfigPath(tree())).find(tree().string()), std::string::npos);
}

TEST_F(PublishTest, SecondBranchKeepsTheFirstAndSameBranchNeedsReplace) {
    std::string error;
    ASSERT_TRUE(publish(options("release"), error)) << error;
    writeFile(release() / "bin/app", "new binary");
    ASSERT_TRUE(publish(options("beta"), error)) << error;
    EXPECT_TRUE(fs::exists(manifestPath(tree(), "release")));
    EXPECT_TRUE(fs::exists(manifestPath(tree(), "beta")));
    EXPECT_TRUE(fs::exists(tree() / storedFileName(net::md5Hex("binary"))));

    EXPECT_FALSE(publish(options("beta"), error));
    EXPECT_NE(error.find("already published"), std::string::npos) << error;
    PublishOptions replace = options("beta");
    replace.replace = true;
    EXPECT_TRUE(publish(replace, error)) << error;
}

TEST_F(PublishTest, RefusesWhatCannotBePublished) {
    std::string error;
    PublishOptions missing = options("release");
    missing.release = folder_.path() / "nowhere";
    EXPECT_FALSE(publish(missing, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;

    writeFile(tree() / "notes.txt", "someone's files");
    EXPECT_FALSE(publish(options("release"), error));
    EXPECT_NE(error.find("is not empty"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(tree() / "notes.txt"));
    PublishOptions replace = options("release");
    replace.replace = true;
    EXPECT_TRUE(publish(replace, error)) << error;
    EXPECT_FALSE(fs::exists(tree() / "notes.txt"));

    PublishOptions inside = options("x");
    inside.out = release() / "tree";
    EXPECT_FALSE(publish(inside, error));

    PublishOptions remove = options("gone");
    remove.remove = {"../outside"};
    EXPECT_FALSE(publish(remove, error));
    remove.remove = {"cfg/user.ini"};
    EXPECT_FALSE(publish(remove, error));
    EXPECT_NE(error.find("both in the release and in --remove"), std::string::npos) << error;
}

TEST_F(PublishTest, UnreadableReleaseFileIsReported) {
    // A link to /proc/self/mem: a regular file whose first read fails, even for root.
    fs::create_symlink("/proc/self/mem", release() / "broken");
    std::string error;
    EXPECT_FALSE(publish(options("release"), error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_NE(error.find("broken"), std::string::npos) << error;
}

int runPublish(const std::string& arguments) {
    const std::string command =
        std::string("'") + BRUMEWELL_PUBLISH_EXECUTABLE + "' " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PublishCommandTest, ExitCodes) {
    testing_support::TempFolder folder;
    const std::string out = "'" + (folder.path() / "tree").string() + "'";
    EXPECT_EQ(runPublish("--help"), 0);
    EXPECT_EQ(runPublish("--release"), 2);
    EXPECT_EQ(runPublish("--release /nonexistent --out " + out +
                         " --branch b --files-url https://f --server https://s"),
              1);
    writeFile(folder.path() / "release/a", "a");
    EXPECT_EQ(runPublish("--release '" + (folder.path() / "release").string() + "' --out " + out +
                         " --branch b --files-url https://f --server https://s"),
              0);
}

}  // namespace
