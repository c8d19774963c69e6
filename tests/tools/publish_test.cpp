// brumewell-publish: options, the layout rules, what it refuses and what a publish leaves.

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/block_sums.h"
#include "net/chunk_index.h"
#include "net/chunker.h"
#include "net/file_chunks.h"
#include "net/list_signature.h"
#include "net/md5.h"
#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/chunk_indexes.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/name_rules.h"
#include "tools/publish/nginx_config.h"
#include "tools/publish/nginx_edge_config.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_files.h"
#include "tools/publish/release_history.h"
#include "tools/publish/tree_lock.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;

using testing_support::readFile;
using testing_support::writeFile;

TEST(PublishOptionsTest, ParsesRepeatedOptionsAndTrimsUrls) {
    PublishOptions options;
    std::string error;
    ASSERT_TRUE(
        parsePublishOptions({"--release", "r", "--out", "t", "--branch", "beta", "--files-url",
                             "https://f/", "--server", "https://a/", "--server", "https://b",
                             "--may-be-modified", "*.ini", "--remove", "old.dll", "--replace"},
                            options, error))
        << error;
    EXPECT_EQ(options.command, Command::Publish);
    EXPECT_EQ(options.filesUrl, "https://f");
    EXPECT_EQ(options.servers, (std::vector<std::string>{"https://a", "https://b"}));
    EXPECT_EQ(options.mayBeModified, std::vector<std::string>{"*.ini"});
    EXPECT_EQ(options.remove, std::vector<std::string>{"old.dll"});
    EXPECT_TRUE(options.replace);
}

// What --edge-origin may be: nginx-edge.conf writes it as it is into proxy_pass.
TEST(PublishOptionsTest, EdgeOrigins) {
    // One --edge-origin value with the verdict expected. hostPort and path are compared only for a
    // valid one.
    struct Case {
        const char* url;
        bool valid;
        const char* hostPort;
        const char* path;
    } cases[] = {
        {"https://s3.eu.example/studio-updates/", true, "s3.eu.example", "/studio-updates"},
        {"http://127.0.0.1:9000", true, "127.0.0.1:9000", ""},
        {"ftp://s3.example/b", false, "", ""},
        {"http://:9000/b", false, "", ""},
        {"http://s3.example:99999/b", false, "", ""},
        {"http://s3.example/b;return 200", false, "", ""},
        {"http://s3.example/b/../other", false, "", ""},
        {"http://s3.example/$host", false, "", ""},
        {"http://user:pw@s3.example/b", false, "", ""},
    };
    // The refused rows each break one rule: another scheme, no host, a port above 65535, a ';'
    // that would end the nginx directive, a \"..\" step, a '$' that would start an nginx variable,
    // and a user name with password.
    for (const Case& c : cases) {
        EdgeOrigin origin;
        std::string error;
        EXPECT_EQ(parseEdgeOrigin(c.url, origin, error), c.valid) << c.url;
        if (c.valid) {
            EXPECT_EQ(origin.hostPort, c.hostPort) << c.url;
            // The path loses its trailing slash, /studio-updates/ becoming /studio-updates, and an
            // origin without a path gives an empty string, not \"/\".
            EXPECT_EQ(origin.path, c.path) << c.url;
        }
    }
}

TEST(PublishOptionsTest, CommandsAndTheirRequiredOptions) {
    // The arguments are those after the program's name. error is the whole message expected, not a
    // part of it.
    struct Case {
        std::vector<std::string> arguments;
        const char* error;  // empty: valid
    } cases[] = {
        {{"--release", "r", "--out", "t", "--branch", "b", "--files-url", "u"}, ""},
        {{"publish", "--out", "t", "--branch", "b", "--files-url", "u"}, "--release is required"},
        {{"--release", "r", "--branch", "b", "--files-url", "u"}, "--out is required"},
        {{"--release", "r", "--out", "t", "--files-url", "u"}, "--branch is required"},
        {{"--release", "r", "--out", "t", "--branch", "b"}, "--files-url is required"},
        {{"--release", "r", "--out", "t", "--branch", "b", "--files-url", "u", "--set-servers"},
         "--set-servers needs at least one --server"},
        {{"rollback", "--out", "t", "--branch", "b", "--to", "v1"}, ""},
        {{"rollback", "--out", "t"}, "--branch is required"},
        {{"list-releases", "--out", "t"}, ""},
        {{"prune", "--out", "t", "--keep", "3"}, ""},
        {{"prune", "--out", "t"}, "--keep is required"},
        {{"prune", "--out", "t", "--keep", "0"}, "--keep must be at least 1"},
        {{"prune", "--out", "t", "--keep", "-1"}, "bad number for --keep: -1"},
        {{"--nginx-port", "70000"}, "bad number for --nginx-port: 70000"},
        {{"deploy", "--out", "t"}, "unknown command deploy"},
        {{"push", "--out", "t", "--to", "s3:bucket", "--to", "/srv/mirror"}, ""},
        {{"push", "--out", "t"}, "push needs at least one --to REMOTE"},
        {{"prune", "--out", "t", "--keep", "1", "--grace-hours", "0"}, ""},
        {{"prune", "--out", "t", "--keep", "1", "--grace-hours", "x"},
         "bad number for --grace-hours: x"},
        {{"--release", "r", "--out", "t", "--branch", "b", "--files-url", "u", "--edge-cache", "c"},
         "--edge-cache needs --edge-origin"},
        {{"rollback", "--out", "t", "--branch", "b", "--edge-origin", "http://s"},
         "--edge-origin is for publish"},
        {{"--bogus", "x"}, "unknown option --bogus"},
        {{"--release"}, "missing value for --release"},
        {{"--version"}, ""},
        {{"--make-key", "keys"}, ""},
        // Products, signing kept, rollouts, verify, diff and promote.
        {{"list-releases", "--out", "t", "--product", "player-linux"}, ""},
        {{"list-releases", "--out", "t", "--product", "../x"},
         "--product takes letters, digits, '.', '_' and '-': ../x"},
        {{"rollback", "--out", "t", "--branch", "b", "--unsigned", "--signing-key", "k"},
         "--unsigned and --signing-key exclude each other"},
        {{"--release", "r", "--out", "t", "--branch", "b", "--files-url", "u", "--rollout", "10"},
         "--rollout needs --signing-key (the share is part of what the list's signature covers)"},
        {{"--release", "r", "--out", "t", "--branch", "b", "--files-url", "u", "--rollout", "101",
          "--signing-key", "k"},
         "bad number for --rollout: 101"},
        {{"rollout", "--out", "t", "--branch", "b", "--signing-key", "k"},
         "rollout needs either --to PERCENT or --halt"},
        {{"rollout", "--out", "t", "--branch", "b", "--signing-key", "k", "--to", "5", "--halt"},
         "rollout needs either --to PERCENT or --halt"},
        {{"rollout", "--out", "t", "--branch", "b", "--to", "50"}, "rollout needs --signing-key"},
        {{"rollout", "--out", "t", "--branch", "b", "--signing-key", "k", "--to", "50"}, ""},
        {{"prune", "--out", "t", "--keep", "1", "--halt"}, "--halt is for rollout"},
        {{"verify", "--out", "t", "--list-key", "p"}, ""},
        {{"diff", "--out", "t"}, "--branch is required"},
        {{"promote", "--out", "t", "--from", "qa"}, "promote needs --from BRANCH and --to BRANCH"},
        {{"promote", "--out", "t", "--from", "qa", "--to", "qa"},
         "promote needs two different branches"},
        {{"--release", "r", "--out", "t", "--branch", "b", "--files-url", "u", "--expires-in",
          "30"},
         "--expires-in needs --signing-key (only a signed list is held to its expiry)"},
        {{"--signing-key", "k", "--expires-in", "0"}, "bad number for --expires-in: 0"},
        {{"prune", "--out", "t", "--keep", "1", "--signing-key", "k"},
         "--signing-key is for publish, rollback, resign, rollout and promote"},
        {{"resign", "--out", "t", "--branch", "b", "--signing-key", "k", "--expires-in", "3"}, ""},
        {{"resign", "--out", "t", "--branch", "b"}, "resign needs --signing-key"},
        {{"sign-keys", "--out", "t", "--root-key", "r", "--list-key", "l", "--expires-in", "9"},
         ""},
        {{"sign-keys", "--out", "t", "--root-key", "r"}, "--list-key is required"},
        {{"sign-keys", "--out", "t", "--list-key", "l"}, "--root-key is required"},
        {{"sign-keys", "--out", "t", "--root-key", "r", "--list-key", "l", "--threshold", "17"},
         "bad number for --threshold: 17"},
        {{"rotate-root", "--out", "t", "--root-key", "r"}, "--new-root is required"},
        {{"rotate-root", "--out", "t", "--root-key", "r", "--new-root", "n", "--list-key", "l"},
         "--list-key is for sign-keys and verify"},
        {{"publish", "--release", "r", "--out", "t", "--branch", "b", "--files-url", "u",
          "--root-key", "r"},
         "--root-key, --new-root and --threshold are for sign-keys and rotate-root"},
        {{"show-keys", "--out", "t"}, ""},
        {{"--make-root-key", "keys"}, ""},
    };
    for (const Case& c : cases) {
        // A new object for each row, so that no option set by an earlier row can satisfy a
        // requirement of this one.
        PublishOptions options;
        std::string error;
        // The return value and the message must agree: success exactly when no error is expected.
        // Some rows also fix the order of the checks: \"--nginx-port 70000\" lacks --release and
        // --out too, yet the bad number is what gets reported, so values are judged before
        // required options.
        EXPECT_EQ(parsePublishOptions(c.arguments, options, error), std::string(c.error).empty())
            << c.arguments[0];
        EXPECT_EQ(error, c.error) << c.arguments[0];
    }
}

// Only the exact name \"release\" belongs to player-win. A capital letter, a trailing space or an
// empty name already leads to the hashed product, so branch names are neither trimmed nor folded.
TEST(PublishedTreeTest, ProductAndManifestPathFollowTheUpdater) {
    EXPECT_EQ(productForBranch("release"), "player-win");
    const std::string hashed = net::md5Hex("player-win_brumewell");
    for (const char* branch : {"beta", "Release", "release ", ""})
        EXPECT_EQ(productForBranch(branch), hashed) << '"' << branch << '"';
    EXPECT_EQ(manifestPath("/t", "release"),
              fs::path("/t/updater/check_update/player-win/release.json"));
    // Everything that could split or change the path is percent-encoded: the space becomes %20 and
    // the slash %2F. \"my beta/1\" thus stays one file in the product's folder instead of a folder
    // with a file in it.
    EXPECT_EQ(manifestPath("/t", "my beta/1"),
              fs::path("/t/updater/check_update/" + hashed + "/my%20beta%2F1.json"));
    // The first two hex digits of the MD5 name a subfolder, here 01, which spreads the store over
    // at most 256 folders.
    EXPECT_EQ(storedFileName("0123456789abcdef0123456789abcdef"),
              "files/01/0123456789abcdef0123456789abcdef");
}

// Checks for the target platform: every name a Windows client or the updater cannot take.
TEST(NameRulesTest, RefusesWhatAClientCannotInstall) {
    // name is a std::string because some rows hold bytes that are not valid UTF-8. rule is only a
    // part of the reason, so the rest of the wording may change.
    struct Case {
        std::string name;
        const char* rule;  // a part of the reason; empty: allowed
    } cases[] = {
        {"a.dll", ""},
        {"lib/b.so", ""},
        {".hidden/x", ""},
        {"data/caf\xc3\xa9.txt", ""},  // UTF-8
        {"console.txt", ""},
        {"COM0", ""},
        {"data/updater.lock", ""},  // reserved only where the updater keeps it
        {"abcdefghi.download", ""},
        {"abcdefghij.downloads", ""},
        {"x.removed", ""},
        {"", "not a relative path"},
        {"/etc/passwd", "not a relative path"},
        {"../x", "\"..\""},
        {"a//b", "empty"},
        {"a/./b", "empty"},
        {"a/", "empty"},
        {"C:/x", "':'"},
        {"a\\b", "'\\'"},
        {"a<b", "'<'"},
        {"a>b", "'>'"},
        {"a\"b", "'\"'"},
        {"a|b", "'|'"},
        {"a?b", "'?'"},
        {"a*b", "'*'"},
        {"a\nb", "control character"},
        {"tab\there", "control character"},
        {"trailing.", "trailing dot or space"},
        {"dir./x", "trailing dot or space"},
        {"trailing ", "trailing dot or space"},
        {"CON", "device name"},
        {"lib/con.txt", "device name"},
        {"Nul", "device name"},
        {"aux.tar.gz", "device name"},
        {"prn", "device name"},
        {"COM1", "device name"},
        {"lpt9.log", "device name"},
        {"caf\xe9.txt", "not UTF-8"},   // Latin-1
        {"\xc0\xaf", "not UTF-8"},      // overlong '/'
        {"\xed\xa0\x80", "not UTF-8"},  // a surrogate
        {"\xe2\x82", "not UTF-8"},      // cut short
        {"updater.lock", "the updater's lock file"},
        {"Updater.Lock", "the updater's lock file"},
        {"UPDATER.published", "the updater's record of the installed release"},
        {"test_file.txt", "the updater's probe file"},
        {".brumewell-probe-a1B2c3D4e5.tmp", "probe file"},
        {"a1B2c3D4e5.download", "temporary download names"},
        {"old.dll.remove", "\".remove\" suffix"},
        {"lib/deep/x.remove", "\".remove\" suffix"},
        {".remove", "\".remove\" suffix"},
        {"old.dll.REMOVE", "\".remove\" suffix"},  // a Windows client sweeps it too
        {"A1B2C3D4E5.DOWNLOAD", "temporary download names"},
        {"0123456789ABCDEF0123456789abcdef.Download", "temporary download names"},
    };
    for (const Case& c : cases) {
        const std::string rule = nameRuleBroken(c.name);
        // Allowed names need a branch of their own: searching for an empty string succeeds in any
        // text, so the find below would accept a name that was wrongly refused.
        if (std::string(c.rule).empty())
            EXPECT_EQ(rule, "") << c.name;
        else
            EXPECT_NE(rule.find(c.rule), std::string::npos) << c.name << ": " << rule;
    }
}

// caseCollision returns the clashing pair as \"x and y\", or an empty string. Equal file names in
// different folders, such as a.dll and lib/a.dll, do not clash.
TEST(NameRulesTest, NamesEqualWhenCaseIsIgnored) {
    EXPECT_EQ(caseCollision({"a.dll", "lib/a.dll", "lib/b.dll", "LIBS/a"}), "");
    EXPECT_EQ(caseCollision({"Readme.txt", "readme.TXT"}), "Readme.txt and readme.TXT");
    // The files differ here but their folders do not once case is ignored, so the pair reported is
    // the two folders. The next line does the same for a file named like a folder.
    EXPECT_EQ(caseCollision({"lib/a", "Lib/b"}), "lib and Lib");  // one folder on Windows
    EXPECT_EQ(caseCollision({"data", "DATA/x"}), "data and DATA");
    // Folding has to reach beyond ASCII: the bytes C3 89 and C3 A9 are the capital and the small
    // form of one letter. The accent still counts, as the last check shows.
    EXPECT_EQ(caseCollision({"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}),  // Été, été
              "\xc3\x89t\xc3\xa9 and \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(caseCollision({"\xc3\xa9", "e"}), "");
}

// A mode is written as four octal digits: 0755 keeps its leading zero, and in 4711 the first digit
// is the setuid bit. A pattern without a folder, such as *.ini, also matches below a folder.
TEST(ReleaseFilesTest, ModesAndGlobs) {
    EXPECT_EQ(accessModeText(fs::perms(0755)), "0755");
    EXPECT_EQ(accessModeText(fs::perms(04711)), "4711");
    EXPECT_TRUE(matchesAny("cfg/user.ini", {"*.ini"}));
    EXPECT_TRUE(matchesAny("cfg/user.ini", {"x", "cfg/*"}));
    EXPECT_FALSE(matchesAny("bin/user.dll", {"*.ini", "cfg/*"}));
}

TEST(ReleaseFilesTest, LinksArePublishedOnlyAsFilesInsideTheRelease) {
    testing_support::TempFolder folder;
    const fs::path release = folder.path() / "release";
    writeFile(release / "lib/real.so", "library");
    writeFile(folder.path() / "outside.txt", "not part of it");
    fs::create_symlink("lib/real.so", release / "alias.so");
    std::vector<ReleaseFile> files;
    Failure failure;
    ASSERT_TRUE(listReleaseFiles(release, files, failure)) << failure.message;
    // The link is listed beside its target, not instead of it: alias.so keeps its own name, but
    // its path is the resolved file, so the content is read from lib/real.so. The entries come
    // sorted by name.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "alias.so");
    EXPECT_EQ(files[0].path, release / "lib/real.so");

    // A link that must be refused, with a part of the reason. Relative targets count from the
    // folder the link lies in, so ../outside.txt is the file written next to the release above.
    struct Case {
        const char* name;
        fs::path target;
        const char* reason;
    } cases[] = {{"hostname", "/etc/hostname", "outside the release"},
                 {"up.txt", "../outside.txt", "outside the release"},
                 {"libs", "lib", "a link to a folder"},
                 {"etc", "/etc", "outside the release"},
                 {"gone", "missing", "a link to nothing"}};
    for (const Case& c : cases) {
        fs::create_symlink(c.target, release / c.name);
        std::vector<ReleaseFile> refused;
        Failure why;
        EXPECT_FALSE(listReleaseFiles(release, refused, why)) << c.name;
        EXPECT_EQ(why.code, ExitCode::BadRelease) << c.name;
        EXPECT_NE(why.message.find(c.reason), std::string::npos) << why.message;
        // Position 0: the message has to begin with the link's name, so that whoever prepares the
        // release sees which one to change.
        EXPECT_EQ(why.message.find(c.name), 0u) << why.message;
        // One bad link refuses the whole release, so a link left here would keep the next row from
        // testing its own.
        fs::remove(release / c.name);
    }
}

TEST(NginxConfigTest, ServesTheTreeAndFiltersTheParameters) {
    // The space in the folder's name shows why root has to be written in quotes: nginx would
    // otherwise read two arguments.
    const std::string config = nginxConfig("/srv/brumewell tree");
    EXPECT_NE(config.find("root \"/srv/brumewell tree\";"), std::string::npos);
    EXPECT_NE(config.find("location = /api/v1/update_servers_list.json"), std::string::npos);
    EXPECT_NE(
        config.find(
            "try_files /updater/check_update/$brumewell_product/$brumewell_branch.json =404;"),
        std::string::npos);
    EXPECT_NE(config.find("location /files/"), std::string::npos);
    EXPECT_NE(config.find("location = / {"), std::string::npos);  // the mirror probe
    EXPECT_NE(config.find("listen 443 ssl;"), std::string::npos);
    EXPECT_NE(config.find("ssl_certificate \"/etc/nginx/brumewell/fullchain.pem\";"),
              std::string::npos);
    EXPECT_TRUE(isNginxSafePath("/srv/tree"));
    // Each path holds a character with a meaning of its own in an nginx configuration, such as the
    // quote that ends the string or the '$' that starts a variable.
    for (const char* bad : {"/srv/\"x", "/srv/$x", "/srv/x;y", "/srv/{x}", "/srv/a\\b"})
        EXPECT_FALSE(isNginxSafePath(bad)) << bad;
    EXPECT_TRUE(isNginxSafeServerName("updates.example.com"));
    EXPECT_FALSE(isNginxSafeServerName("a.example; root /"));

    // Every setting differs from the defaults checked above. The port must reach both listen
    // lines, the IPv4 and the IPv6 one.
    NginxOptions options;
    options.port = 8443;
    options.certificate = "/etc/ssl/a.pem";
    options.key = "/etc/ssl/a.key";
    options.serverName = "updates.example.com";
    const std::string custom = nginxConfig("/srv/t", options);
    for (const char* line :
         {"listen 8443 ssl;", "listen [::]:8443 ssl;", "server_name updates.example.com;",
          "ssl_certificate \"/etc/ssl/a.pem\";", "ssl_certificate_key \"/etc/ssl/a.key\";"})
        EXPECT_NE(custom.find(line), std::string::npos) << line;
}

TEST(ReleaseHistoryTest, NamesAndIds) {
    // An id becomes part of a file name in the history, so a slash, a space, a line end, a leading
    // dot and an empty id are refused. Ids made from the time must pass the same check.
    EXPECT_TRUE(isValidReleaseId("build-1234_rc.2"));
    for (const char* bad : {"", ".hidden", "a/b", "a b", "x\n"})
        EXPECT_FALSE(isValidReleaseId(bad)) << bad;
    EXPECT_TRUE(isValidReleaseId(timeStampReleaseId()));
    // The name is a six-digit number, the id and .json. With no history the number is 1; after an
    // entry numbered 41 it is 42. The id may hold dots itself, as in 000042.v1.1.json.
    EXPECT_EQ(nextHistoryName({}, "v1"), "000001.v1.json");
    EXPECT_EQ(nextHistoryName({{41, "v1", {}}}, "v1.1"), "000042.v1.1.json");
}

// Gives each test a new release of three files and a tree path where nothing exists yet. bin/app
// and copy-of-app have the same six bytes and cfg/user.ini has eight, so three names make two
// stored contents of 14 bytes together. Several tests below count on these numbers. Commands run
// in this process through runCommand, which makes the Failure available beside the result.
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

    // Neither replace nor a release id is set, so a test that publishes a branch twice has to set
    // replace itself.
    PublishOptions options(const std::string& branch) const {
        PublishOptions o;
        o.release = release();
        o.out = tree();
        o.branch = branch;
        o.filesUrl = "https://files.example";
        o.servers = {"https://mirror.example"};
        o.quiet = true;
        return o;
    }
    // Runs whatever command the options name, so the rollback and prune tests use it as well. The
    // null stands where a stream for warnings may be given, and the output is dropped.
    bool publish(const PublishOptions& o, Failure& failure) {
        std::ostringstream out;
        return runCommand(o, out, nullptr, failure);
    }
    // The summary of a run with --json.
    std::string publishJson(PublishOptions o) {
        o.json = true;
        std::ostringstream out;
        Failure failure;
        EXPECT_TRUE(runCommand(o, out, nullptr, failure)) << failure.message;
        return out.str();
    }
    std::string liveId(const std::string& branch) {
        std::vector<ManifestEntry> entries;
        std::string id;
        readManifestJson(readFile(manifestPath(tree(), branch)), entries, id);
        return id;
    }
    // Adds 1 for a regular file and 0 for a folder. The iterator throws when tree/files is
    // missing, so a publish must have succeeded before.
    std::size_t storedFiles() {
        std::size_t stored = 0;
        for (const auto& entry : fs::recursive_directory_iterator(tree() / "files"))
            stored += entry.is_regular_file();
        return stored;
    }

    testing_support::TempFolder folder_;
};

TEST_F(PublishTest, WritesTheTreeAndStoresSharedContentOnce) {
    Failure failure;
    PublishOptions first = options("release");
    first.releaseId = "build-7";
    ASSERT_TRUE(publish(first, failure)) << failure.message;
    const std::string md5 = net::md5Hex("binary");
    EXPECT_EQ(readFile(tree() / storedFileName(md5)), "binary");
    EXPECT_EQ(storedFiles(), 2u);  // "binary" twice, "defaults" once
    const std::string manifest = readFile(manifestPath(tree(), "release"));
    // The URL is the files URL, a slash and the name made from the content's MD5. Clients
    // therefore fetch by content, and both names with the bytes \"binary\" lead to one file.
    EXPECT_NE(manifest.find("\"url\": \"https://files.example/" + storedFileName(md5) + "\""),
              std::string::npos);
    EXPECT_NE(manifest.find("\"access_mode\": \"0755\""), std::string::npos);
    EXPECT_EQ(liveId("release"), "build-7");
    EXPECT_NE(readFile(serverListPath(tree())).find("https://mirror.example"), std::string::npos);
    EXPECT_NE(readFile(nginxConfigPath(tree())).find(tree().string()), std::string::npos);
    EXPECT_EQ(readHistory(historyFolder(tree(), "release")).size(), 1u);
}

TEST_F(PublishTest, SecondBranchKeepsTheFirstAndSameBranchNeedsReplace) {
    Failure failure;
    ASSERT_TRUE(publish(options("release"), failure)) << failure.message;
    // Gives beta a content that release does not have. The checks below then show that a publish
    // to one branch adds to the shared store and leaves the other branch's list and files in
    // place.
    writeFile(release() / "bin/app", "new binary");
    ASSERT_TRUE(publish(options("beta"), failure)) << failure.message;
    EXPECT_TRUE(fs::exists(manifestPath(tree(), "release")));
    EXPECT_TRUE(fs::exists(manifestPath(tree(), "beta")));
    EXPECT_TRUE(fs::exists(tree() / storedFileName(net::md5Hex("binary"))));

    EXPECT_FALSE(publish(options("beta"), failure));
    EXPECT_EQ(failure.code, ExitCode::BadRelease);
    EXPECT_NE(failure.message.find("already published"), std::string::npos) << failure.message;
    PublishOptions replace = options("beta");
    replace.replace = true;
    EXPECT_TRUE(publish(replace, failure)) << failure.message;
}

TEST_F(PublishTest, RefusesWhatCannotBePublished) {
    Failure failure;
    PublishOptions missing = options("release");
    missing.release = folder_.path() / "nowhere";
    EXPECT_FALSE(publish(missing, failure));
    EXPECT_NE(failure.message.find("does not exist"), std::string::npos) << failure.message;

    // A folder that is not a tree is never emptied, --replace or not.
    writeFile(tree() / "notes.txt", "someone's files");
    for (const bool replace : {false, true}) {
        PublishOptions o = options("release");
        o.replace = replace;
        EXPECT_FALSE(publish(o, failure));
        EXPECT_EQ(failure.code, ExitCode::BadRelease);
        EXPECT_NE(failure.message.find("holds files but no published tree"), std::string::npos)
            << failure.message;
        EXPECT_EQ(readFile(tree() / "notes.txt"), "someone's files");
    }
    // The foreign folder has to go, or each case below would be refused because of it and not for
    // its own reason.
    fs::remove_all(tree());

    // A tree inside the release would itself count among the files to publish.
    PublishOptions inside = options("x");
    inside.out = release() / "tree";
    EXPECT_FALSE(publish(inside, failure));

    PublishOptions remove = options("gone");
    remove.remove = {"../outside"};
    EXPECT_FALSE(publish(remove, failure));
    remove.remove = {"updater.lock"};
    EXPECT_FALSE(publish(remove, failure));
    EXPECT_NE(failure.message.find("--remove updater.lock: a name the updater reserves"),
              std::string::npos)
        << failure.message;
    remove.remove = {"cfg/user.ini"};
    EXPECT_FALSE(publish(remove, failure));
    EXPECT_NE(failure.message.find("both in the release and in --remove"), std::string::npos)
        << failure.message;
    // On a system that ignores case this is the file the release ships, so the comparison with
    // --remove has to ignore case too. The case above, with equal spelling, gets a different
    // message.
    remove.remove = {"CFG/User.ini"};  // on Windows the updater would delete the release's file
    EXPECT_FALSE(publish(remove, failure));
    EXPECT_NE(failure.message.find("differ only in case"), std::string::npos) << failure.message;

    // Both the folders and the files clash here. The folders are named in the message, since the
    // clash starts there.
    writeFile(release() / "Bin/App", "clash");
    EXPECT_FALSE(publish(options("clash"), failure));
    EXPECT_NE(failure.message.find("Bin and bin"), std::string::npos) << failure.message;
    fs::remove_all(release() / "Bin");

    writeFile(release() / "a?b", "x");
    EXPECT_FALSE(publish(options("bad-name"), failure));
    EXPECT_EQ(failure.message, "release file a?b: the character '?', which Windows does not allow");
    fs::remove(release() / "a?b");
    // The byte E9 alone is not valid UTF-8, so the message shows it as the escape \\xe9 and stays
    // readable text.
    writeFile(release() / "caf\xe9", "x");
    EXPECT_FALSE(publish(options("bad-name"), failure));
    EXPECT_EQ(failure.message, "release file caf\\xe9: not UTF-8");
    fs::remove_all(release());
    // Folders do not count as content: a release with nothing but an empty folder is refused like
    // an empty one.
    fs::create_directories(release() / "empty");
    EXPECT_FALSE(publish(options("empty"), failure));
    EXPECT_NE(failure.message.find("holds no files"), std::string::npos) << failure.message;
    EXPECT_FALSE(fs::exists(tree()));  // nothing written for a refused release
}

TEST_F(PublishTest, UnreadableReleaseFileIsReportedWithItsCause) {
    // A link to /proc/self/mem is refused as a link outside the release; a copy of such a
    // file inside it reads with an error even for root.
    fs::create_symlink("/proc/self/mem", release() / "broken");
    Failure failure;
    EXPECT_FALSE(publish(options("release"), failure));
    EXPECT_NE(failure.message.find("outside the release"), std::string::npos) << failure.message;
    fs::remove(release() / "broken");

    // An empty folder may serve as the tree; only one with foreign files is refused. The failure
    // expected below is therefore about the unreadable file.
    fs::create_directories(tree());
    writeFile(release() / "locked", "secret");
    fs::permissions(release() / "locked", fs::perms::none);
    // Root reads a file whatever its mode, so Permission denied can only be expected of another
    // user.
    if (geteuid() != 0) {
        EXPECT_FALSE(publish(options("release"), failure));
        EXPECT_EQ(failure.code, ExitCode::Io);
        EXPECT_NE(failure.message.find("Permission denied"), std::string::npos) << failure.message;
    }
}

TEST_F(PublishTest, ServedModesWhateverTheUmask) {
    // This mask would turn 0644 into 0600 and 0755 into 0700, which a web server under another
    // user could not read. The mask belongs to the whole process, so it is put back before the
    // ASSERT below can leave the test.
    const mode_t old = umask(077);
    Failure failure;
    const bool published = publish(options("release"), failure);
    umask(old);
    ASSERT_TRUE(published) << failure.message;
    for (const auto& entry : fs::recursive_directory_iterator(tree())) {
        const fs::perms perms = fs::status(entry.path()).permissions() & fs::perms::mask;
        if (entry.path().string().find("/.publish") != std::string::npos)
            continue;  // never served
        EXPECT_EQ(perms, entry.is_directory() ? fs::perms(0755) : fs::perms(0644)) << entry.path();
    }
    // The iterator gives what lies in the tree but not the tree's own folder, which needs a check
    // of its own.
    EXPECT_EQ(fs::status(tree()).permissions() & fs::perms::mask, fs::perms(0755));
}

TEST_F(PublishTest, UnchangedContentIsNotWrittenAgain) {
    std::string summary = publishJson(options("release"));
    // 14 is 6 bytes of \"binary\", counted once for its two names, and 8 of \"defaults\".
    EXPECT_NE(summary.find("\"bytes_written\":14"), std::string::npos) << summary;
    const fs::path stored = tree() / storedFileName(net::md5Hex("binary"));
    // The time shows whether a file was written again, which its unchanged bytes could not.
    const auto storedTime = fs::last_write_time(stored);

    PublishOptions again = options("release");
    again.replace = true;
    summary = publishJson(again);
    EXPECT_NE(summary.find("\"bytes_written\":0"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"bytes_reused\":14"), std::string::npos) << summary;

    // \"changed!\" has eight bytes like \"defaults\", so a comparison of sizes alone would miss
    // it. The comma in the next search keeps a number such as 80 from matching.
    writeFile(release() / "cfg/user.ini", "changed!");  // same size, new content
    summary = publishJson(again);
    EXPECT_NE(summary.find("\"bytes_written\":8,"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"changed\":[\"cfg/user.ini\"]"), std::string::npos) << summary;
    EXPECT_EQ(fs::last_write_time(stored), storedTime);
    // The two contents from before and the new one: a publish does not delete \"defaults\", though
    // the live list no longer names it. That is left to prune.
    EXPECT_EQ(storedFiles(), 3u);
}

TEST_F(PublishTest, ServerListChangesOnlyWhenAsked) {
    Failure failure;
    ASSERT_TRUE(publish(options("release"), failure)) << failure.message;
    const std::string servers = readFile(serverListPath(tree()));
    PublishOptions qa = options("qa");
    // Other servers than the tree's are refused unless setServers is on, because one server list
    // serves every branch. The refusal comes before the branch's list is written.
    qa.servers = {"https://qa.example"};
    EXPECT_FALSE(publish(qa, failure));
    EXPECT_EQ(failure.code, ExitCode::BadRelease);
    EXPECT_NE(failure.message.find("--set-servers"), std::string::npos) << failure.message;
    EXPECT_FALSE(fs::exists(manifestPath(tree(), "qa")));

    qa.servers.clear();  // a branch published without --server keeps the list
    ASSERT_TRUE(publish(qa, failure)) << failure.message;
    EXPECT_EQ(readFile(serverListPath(tree())), servers);

    PublishOptions change = options("qa");
    change.replace = true;
    change.servers = {"https://a.example", "https://b.example"};
    change.setServers = true;
    // The dry run shows the list that would come and must leave the file as it is. Only the same
    // options without dryRun then replace it.
    change.dryRun = true;
    std::ostringstream out;
    ASSERT_TRUE(runCommand(change, out, nullptr, failure)) << failure.message;
    EXPECT_NE(out.str().find("the server list would become: https://a.example https://b.example"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(readFile(serverListPath(tree())), servers);
    change.dryRun = false;
    ASSERT_TRUE(publish(change, failure)) << failure.message;
    std::vector<std::string> now;
    ASSERT_TRUE(readServerListJson(readFile(serverListPath(tree())), now));
    EXPECT_EQ(now, change.servers);

    // With the tree gone there is no server list left to keep, so leaving out the servers becomes
    // a usage error. For qa above it was allowed.
    fs::remove_all(tree());
    PublishOptions none = options("release");
    none.servers.clear();
    EXPECT_FALSE(publish(none, failure));
    EXPECT_EQ(failure.code, ExitCode::Usage);
}

TEST_F(PublishTest, DryRunWritesNothingAndTellsTheChanges) {
    Failure failure;
    ASSERT_TRUE(publish(options("release"), failure)) << failure.message;
    // Takes path and size of every entry and is called again after the dry run, so a new, missing
    // or resized file shows up. A list rewritten at the same length would not, hence the separate
    // comparison of its text.
    const auto before = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(tree()))
            found.push_back(entry.path().string() + " " +
                            std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
        return found;
    };
    const std::vector<std::string> listing = before();
    const std::string list = readFile(manifestPath(tree(), "release"));
    writeFile(release() / "new.pak", "twelve bytes");
    writeFile(release() / "bin/app", "binary 2");
    fs::remove(release() / "copy-of-app");
    PublishOptions dry = options("release");
    dry.replace = true;
    dry.dryRun = true;
    dry.remove = {"old.pak"};
    std::ostringstream out;
    ASSERT_TRUE(runCommand(dry, out, nullptr, failure)) << failure.message;
    // new.pak has 12 bytes and the new bin/app 8, together the 20 B of new content. old.pak comes
    // from --remove: it is a new entry in the list but has no content, so it shows no size.
    // cfg/user.ini did not change and is not mentioned.
    EXPECT_NE(
        out.str().find("  add     new.pak (whole: 12 B)\n  add     old.pak\n  change  bin/app "
                       "(whole: 8 B)\n  remove  copy-of-app\n2 to add, 1 to change, 1 to "
                       "remove; 20 B of new content"),
        std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("the server list stays as it is"), std::string::npos);
    EXPECT_EQ(before(), listing);
    EXPECT_EQ(readFile(manifestPath(tree(), "release")), list);
}

TEST_F(PublishTest, HistoryRollbackAndPrune) {
    Failure failure;
    PublishOptions o = options("release");
    o.replace = true;
    // Each version has a content of its own in version.txt, by which the checks below tell which
    // release's files are still stored.
    for (const char* id : {"v1", "v2", "v3"}) {
        writeFile(release() / "version.txt", id);
        o.releaseId = id;
        ASSERT_TRUE(publish(o, failure)) << failure.message;
    }
    // replace is on, so the branch is not the reason for this refusal: the id v3 is taken, and
    // using it again would make it stand for two releases.
    EXPECT_FALSE(publish(o, failure));  // an id names one release
    EXPECT_NE(failure.message.find("release id v3 is already in the history"), std::string::npos);

    // Without a release id, rollback goes one step back from the live list, from v3 to v2. With an
    // id it goes straight there.
    PublishOptions back;
    back.command = Command::Rollback;
    back.out = tree();
    back.branch = "release";
    ASSERT_TRUE(publish(back, failure)) << failure.message;
    EXPECT_EQ(liveId("release"), "v2");
    EXPECT_NE(readFile(manifestPath(tree(), "release")).find(net::md5Hex("v2")), std::string::npos);
    back.releaseId = "v1";
    ASSERT_TRUE(publish(back, failure)) << failure.message;
    EXPECT_EQ(liveId("release"), "v1");
    // v1 is live and the oldest in the history, so there is no step back and the rollback fails
    // instead of staying put.
    back.releaseId.clear();  // nothing before v1
    EXPECT_FALSE(publish(back, failure));
    back.releaseId = "v9";
    EXPECT_FALSE(publish(back, failure));
    EXPECT_NE(failure.message.find("has no release v9"), std::string::npos);

    PublishOptions list;
    list.command = Command::ListReleases;
    list.out = tree();
    std::ostringstream out;
    ASSERT_TRUE(runCommand(list, out, nullptr, failure)) << failure.message;
    // The size counts every name: 6 + 8 + 6 for the three files of SetUp and 2 for version.txt
    // make 22, though \"binary\" is stored once.
    EXPECT_NE(out.str().find("release  1  v1  version 1  4 files, 22 B  live\n"
                             "release  2  v2  version 2"),
              std::string::npos)
        << out.str();

    // Keeps the newest list and the live one (v1), and the content they name.
    PublishOptions prune;
    prune.command = Command::Prune;
    prune.out = tree();
    prune.keep = 1;
    prune.graceSeconds = 0;  // no download of the older releases runs
    ASSERT_TRUE(publish(prune, failure)) << failure.message;
    const std::vector<HistoryEntry> kept = readHistory(historyFolder(tree(), "release"));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, "v1");
    EXPECT_EQ(kept[1].id, "v3");
    EXPECT_FALSE(fs::exists(tree() / storedFileName(net::md5Hex("v2"))));
    EXPECT_TRUE(fs::exists(tree() / storedFileName(net::md5Hex("v3"))));
    // The pruned release can no longer be reached, while v3 can: it was kept as the newest
    // although it was not live.
    back.releaseId = "v2";
    EXPECT_FALSE(publish(back, failure));
    back.releaseId = "v3";
    ASSERT_TRUE(publish(back, failure)) << failure.message;
    EXPECT_EQ(liveId("release"), "v3");
}

// A large file's entry names a chunk index stored beside its content; small files have none.
// The index is the one an updater would cut from the served bytes, it survives a prune only
// while a kept list names it, and one found damaged is made again.
// Content a pruned list named stays a grace period after the branch's live list stopped
// naming it (a download that began from the older list may be running), also across prunes
// that no longer see that list.
TEST_F(PublishTest, PruneKeepsContentForAGracePeriodAfterItsLastListWent) {
    Failure failure;
    PublishOptions o = options("release");
    o.replace = true;
    for (const char* id : {"v1", "v2"}) {
        writeFile(release() / "version.txt", id);
        o.releaseId = id;
        ASSERT_TRUE(publish(o, failure)) << failure.message;
    }
    const fs::path v1 = tree() / storedFileName(net::md5Hex("v1"));
    PublishOptions prune;
    prune.command = Command::Prune;
    prune.out = tree();
    prune.keep = 1;
    // The grace period is left at its default. v1's list goes, as v2 is both the newest and the
    // live one, but the two bytes only v1 named stay. The other contents are named by v2 as well,
    // so exactly one file is kept for the grace period.
    EXPECT_NE(publishJson(prune).find("\"lists_removed\":1,\"files_removed\":0,"
                                      "\"bytes_removed\":0,\"files_kept_for_grace\":1"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(v1));
    ASSERT_TRUE(publish(prune, failure)) << failure.message;  // v1's list is gone by now
    EXPECT_TRUE(fs::exists(v1));
    // An hour is longer than the moments since v2 replaced v1, so the content still waits. Zero,
    // further down, ends the wait at once.
    prune.graceSeconds = 60 * 60;
    ASSERT_TRUE(publish(prune, failure)) << failure.message;
    EXPECT_TRUE(fs::exists(v1));
    prune.graceSeconds = 0;
    ASSERT_TRUE(publish(prune, failure)) << failure.message;
    EXPECT_FALSE(fs::exists(v1));

    // A live list that replaced the older one more than a day ago: nothing waits.
    for (const char* id : {"v3", "v4"}) {
        writeFile(release() / "version.txt", id);
        o.releaseId = id;
        ASSERT_TRUE(publish(o, failure)) << failure.message;
    }
    // The time of the live list's file stands for the moment v3 stopped being live. Setting it
    // back 25 hours passes the 24 hours of grace, so the first prune after v4 may already delete
    // v3's content.
    fs::last_write_time(manifestPath(tree(), "release"),
                        fs::file_time_type::clock::now() - std::chrono::hours(25));
    prune.graceSeconds = 24 * 60 * 60;
    ASSERT_TRUE(publish(prune, failure)) << failure.message;
    EXPECT_FALSE(fs::exists(tree() / storedFileName(net::md5Hex("v3"))));
    EXPECT_TRUE(fs::exists(tree() / storedFileName(net::md5Hex("v4"))));
}

// The dry run says what users fetch as well as what the store grows by: an edit in the
// middle of a large file costs its index and a few chunks, a small file its size. The
// publish itself reports the same.
TEST_F(PublishTest, TheDryRunReportsWhatAUserOfThePreviousReleaseDownloads) {
    // 6 MiB of random bytes, so that chunks do not repeat within the file. The fixed seed makes
    // every run cut the same chunks.
    std::string big(6 << 20, '\0');
    std::mt19937 random(5);
    for (char& byte : big)
        byte = static_cast<char>(random());
    writeFile(release() / "data/big.pak", big);
    PublishOptions o = options("release");
    o.replace = true;
    o.releaseId = "v1";
    publishJson(o);
    // XOR with 0x55 changes every byte it touches, so exactly 3000 bytes in the middle differ. The
    // length stays, and the chunks far from the edit keep their content.
    for (std::size_t i = 0; i < 3000; ++i)
        big[big.size() / 2 + i] ^= 0x55;
    writeFile(release() / "data/big.pak", big);
    writeFile(release() / "cfg/user.ini", "changed defaults");  // 16 bytes
    writeFile(release() / "new.txt", "added");                  // 5 bytes
    o.releaseId = "v2";
    o.dryRun = true;
    const auto number = [](const std::string& json, const std::string& key) {
        rapidjson::Document document;
        document.Parse(json.c_str());
        return document[key.c_str()].GetUint64();
    };
    const std::string dry = publishJson(o);
    const std::uint64_t download = number(dry, "bytes_to_download");
    // The least a user needs: 16 and 5 bytes for the small files and the 3000 changed bytes. The
    // upper bound, a tenth of the 6 MiB, would be passed if the large file were fetched whole.
    EXPECT_GT(download, 21u + 3000u);
    EXPECT_LT(download, big.size() / 10);
    // The store grows by more than the users fetch: content is stored under its MD5, so the edited
    // file is a new one of full size.
    EXPECT_GE(number(dry, "bytes_new"), big.size());
    // The dry run wrote nothing, so v1 is still live and the id v2 still free. The real publish
    // compares the same two releases and must arrive at the same number.
    o.dryRun = false;
    EXPECT_EQ(number(publishJson(o), "bytes_to_download"), download);
}

TEST_F(PublishTest, LargeFilesGetAChunkIndexBesideTheirContent) {
    // Just above the size from which files get a chunk index. bin/app with its six bytes is the
    // example without one.
    std::string big(net::kChunkedFileMinSize + 12345, '\0');
    std::mt19937 random(3);
    for (char& byte : big)
        byte = static_cast<char>(random());
    writeFile(release() / "data/big.bin", big);
    // Reads the live list on every call, because the publishes below replace it. The entry is
    // returned by value, as the list read here ends with the call.
    const auto entryOf = [&](const std::string& name) {
        std::vector<ManifestEntry> entries;
        std::string id;
        EXPECT_TRUE(readManifestJson(readFile(manifestPath(tree(), "release")), entries, id));
        for (const ManifestEntry& entry : entries)
            if (entry.filename == name)
                return entry;
        // ASSERT macros only work in functions without a return value, so the failure is recorded
        // this way. The empty entry returned has no chunks, and the caller's ASSERT_TRUE then
        // stops the test.
        ADD_FAILURE() << name << " is not listed";
        return ManifestEntry{};
    };
    Failure failure;
    PublishOptions o = options("release");
    o.replace = true;
    o.releaseId = "v1";
    ASSERT_TRUE(publish(o, failure)) << failure.message;

    const ManifestEntry first = entryOf("data/big.bin");
    ASSERT_TRUE(first.chunks);
    // The index's name comes from both hashes of the content, so an index cannot be taken for that
    // of another version of the file.
    const std::string indexName = storedChunkIndexName(first.md5, first.sha256);
    EXPECT_EQ(first.chunks->url, "https://files.example/" + indexName);
    const std::string indexBytes = readFile(tree() / indexName);
    EXPECT_EQ(first.chunks->sha256, net::sha256Hex(indexBytes));
    EXPECT_EQ(first.chunks->size, indexBytes.size());
    // The stored index is compared with one cut here from the release file. Writing both out again
    // compares all that the format holds in one step.
    net::ChunkIndex stored, cut;
    ASSERT_TRUE(net::readChunkIndex(indexBytes, stored));
    ASSERT_TRUE(net::chunkFile(release() / "data/big.bin", cut));
    EXPECT_EQ(net::writeChunkIndex(stored), net::writeChunkIndex(cut));
    EXPECT_FALSE(entryOf("bin/app").chunks);
    // Beside it the sums of each chunk's blocks, the last chunk's records last.
    ASSERT_TRUE(first.blocks);
    const std::string sumsName = storedBlockSumsName(first.md5, first.sha256);
    EXPECT_EQ(first.blocks->url, "https://files.example/" + sumsName);
    const std::string sumsBytes = readFile(tree() / sumsName);
    EXPECT_EQ(first.blocks->sha256, net::sha256Hex(sumsBytes));
    EXPECT_EQ(sumsBytes.size(), net::blockSumsSize(net::blockLayout(stored)));
    const net::FileChunk& last = stored.chunks.back();
    std::string lastSums;
    // Computes the last chunk's sums from the file's own bytes, at the offset and length the
    // stored index gives. They must equal the end of the stored file, which fixes the order of the
    // records.
    net::appendBlockSums(reinterpret_cast<const unsigned char*>(big.data()) + last.offset,
                         last.length, lastSums);
    EXPECT_EQ(sumsBytes.substr(sumsBytes.size() - lastSums.size()), lastSums);
    EXPECT_FALSE(entryOf("bin/app").blocks);

    // Damaged in the tree: made again by the next publish that names the content.
    writeFile(tree() / indexName, "garbage");
    // big.bin itself is unchanged, so its content is reused in the next publish. Finding files of
    // the right name is therefore not enough: the index and the sums have to be checked before
    // they are reused.
    writeFile(tree() / sumsName, "garbage");
    writeFile(release() / "version.txt", "v2");
    o.releaseId = "v2";
    ASSERT_TRUE(publish(o, failure)) << failure.message;
    EXPECT_EQ(readFile(tree() / indexName), indexBytes);
    EXPECT_EQ(readFile(tree() / sumsName), sumsBytes);

    // Another version of the file; once no kept list names the old one, its index goes too.
    big[100] ^= 1;
    writeFile(release() / "data/big.bin", big);
    o.releaseId = "v3";
    ASSERT_TRUE(publish(o, failure)) << failure.message;
    const ManifestEntry third = entryOf("data/big.bin");
    ASSERT_TRUE(third.chunks);
    EXPECT_NE(third.chunks->url, first.chunks->url);
    PublishOptions prune;
    prune.command = Command::Prune;
    prune.out = tree();
    prune.keep = 1;
    prune.graceSeconds = 0;  // no download of the older releases runs
    ASSERT_TRUE(publish(prune, failure)) << failure.message;
    EXPECT_FALSE(fs::exists(tree() / indexName));
    EXPECT_FALSE(fs::exists(tree() / sumsName));
    EXPECT_TRUE(fs::exists(tree() / storedChunkIndexName(third.md5, third.sha256)));
    EXPECT_TRUE(fs::exists(tree() / storedBlockSumsName(third.md5, third.sha256)));
}

// The envelope's "published" or "expires" of a list; 0 when it has none.
std::uint64_t envelopeTime(const std::string& list, const char* name) {
    rapidjson::Document document;
    document.Parse(list.c_str());
    const auto found = document.FindMember(name);
    // A value that is not an unsigned number counts as none, too. The text must be a JSON object,
    // as FindMember requires.
    return found != document.MemberEnd() && found->value.IsUint64() ? found->value.GetUint64() : 0;
}

TEST_F(PublishTest, KeysAreMadeOnceAndNeverOverwritten) {
    const fs::path keys = folder_.path() / "keys";
    Failure failure;
    ASSERT_TRUE(makeKeyPair(keys, failure)) << failure.message;
    struct stat info {};
    ASSERT_EQ(stat((keys / kPrivateKeyFileName).c_str(), &info), 0);
    // The private key is for its owner alone. The mask cuts off the file type that st_mode also
    // holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(net::isEd25519PublicKey(readFile(keys / kPublicKeyFileName)));
    const std::string before = readFile(keys / kPrivateKeyFileName);
    // A second call in the same folder must fail and leave the key's bytes alone: a new key there
    // would lose the one that published lists are signed with.
    EXPECT_FALSE(makeKeyPair(keys, failure));
    EXPECT_NE(failure.message.find("never overwritten"), std::string::npos) << failure.message;
    EXPECT_EQ(readFile(keys / kPrivateKeyFileName), before);

    SigningKey key;
    EXPECT_FALSE(key.load(keys / kPublicKeyFileName, failure));  // the public half signs nothing
    EXPECT_EQ(failure.code, ExitCode::Usage);
}

// The signature stays with the exact bytes of its list: live, in the history, through rollback
// (signed again or as stored) and prune; an unsigned publish leaves none behind.
TEST_F(PublishTest, SignaturesTravelWithTheirLists) {
    const fs::path keys = folder_.path() / "keys";
    Failure failure;
    ASSERT_TRUE(makeKeyPair(keys, failure)) << failure.message;
    const std::vector<std::string> trusted = {readFile(keys / kPublicKeyFileName)};
    const fs::path live = manifestPath(tree(), "release");
    // Reads both files again on each call, since every step below replaces them. The signature
    // covers the list's exact bytes, so even a list rewritten with the same meaning would fail
    // here.
    const auto liveIsSigned = [&] {
        return net::checkListSignature(readFile(live), readFile(signaturePath(live)), trusted) ==
               net::ListSignature::kValid;
    };
    PublishOptions o = options("release");
    o.replace = true;
    o.signingKey = keys / kPrivateKeyFileName;
    o.expiresInSeconds = 86400;
    for (const char* id : {"v1", "v2"}) {
        writeFile(release() / "version.txt", id);
        o.releaseId = id;
        ASSERT_TRUE(publish(o, failure)) << failure.message;
        EXPECT_TRUE(liveIsSigned()) << id;
    }
    const std::string v2 = readFile(live);
    EXPECT_GT(envelopeTime(v2, "published"), 0u);
    EXPECT_EQ(envelopeTime(v2, "expires"), envelopeTime(v2, "published") + 86400);
    // Oldest first: history[0] is v1 and history[1] is v2. The paths are kept, because the later
    // checks ask what became of these files after the rollbacks and the prune.
    const std::vector<HistoryEntry> history = readHistory(historyFolder(tree(), "release"));
    ASSERT_EQ(history.size(), 2u);
    // The history must hold the same bytes as the live list, or the signature stored beside it
    // would not fit when a rollback brings it back.
    EXPECT_EQ(readFile(history[1].path), v2);
    EXPECT_EQ(readFile(signaturePath(history[1].path)), readFile(signaturePath(live)));

    PublishOptions back;
    back.command = Command::Rollback;
    back.out = tree();
    back.branch = "release";
    back.unsignedLists = true;  // without a key, said so: v1 as it was stored
    ASSERT_TRUE(publish(back, failure)) << failure.message;
    EXPECT_EQ(readFile(live), readFile(history[0].path));
    EXPECT_TRUE(liveIsSigned());
    back.releaseId = "v2";
    back.unsignedLists = false;
    back.signingKey = o.signingKey;  // v2 published anew
    ASSERT_TRUE(publish(back, failure)) << failure.message;
    EXPECT_EQ(liveId("release"), "v2");
    EXPECT_TRUE(liveIsSigned());
    // Not strictly later: both publishes may fall into the same second.
    EXPECT_GE(envelopeTime(readFile(live), "published"), envelopeTime(v2, "published"));
    EXPECT_EQ(envelopeTime(readFile(live), "expires"), 0u);  // none asked for this time

    // v2 is the newest in the history and also live, so v1 is the only list that goes, and its
    // signature with it. A signature left alone would have no list to belong to.
    PublishOptions prune;
    prune.command = Command::Prune;
    prune.out = tree();
    prune.keep = 1;
    ASSERT_TRUE(publish(prune, failure)) << failure.message;
    EXPECT_FALSE(fs::exists(history[0].path));
    EXPECT_FALSE(fs::exists(signaturePath(history[0].path)));
    EXPECT_TRUE(fs::exists(signaturePath(history[1].path)));

    o.signingKey.clear();
    o.expiresInSeconds.reset();
    o.unsignedLists = true;  // a signed branch goes unsigned only when told so
    o.releaseId = "v3";
    ASSERT_TRUE(publish(o, failure)) << failure.message;
    // The old signature must not stay beside the new list: it was made for other bytes, and a
    // client checking it would find it invalid. An unsigned list has no \"published\" time either.
    EXPECT_FALSE(fs::exists(signaturePath(live)));
    EXPECT_EQ(readFile(live).find("\"published\""), std::string::npos);
}

TEST_F(PublishTest, FileChangedWhileReadIsRefused) {
    // Rewritten over and over while the publish reads it: each write gives it a new time.
    const fs::path big = release() / "big.pak";
    // 64 MiB take long enough to read that the writer's changes fall into the reading.
    writeFile(big, std::string(64 << 20, 'x'));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Opening for reading and writing does not truncate, so the size stays at 64 MiB and only
        // bytes and time change.
        std::fstream file(big, std::ios::binary | std::ios::in | std::ios::out);
        for (unsigned i = 0; !done; ++i) {
            // Moves on by 4096 bytes each time and starts over after 16384 writes, when 64 MiB are
            // reached. An overflow of the product does no harm, as 2^32 is a multiple of 64 MiB.
            file.seekp(static_cast<std::streamoff>((i * 4096u) % (64u << 20)));
            file.put(static_cast<char>('a' + i % 26));
            // Without the flush the bytes would wait in the stream's buffer and the file would
            // keep its time for long stretches.
            file.flush();
        }
    });
    Failure failure;
    const bool published = publish(options("release"), failure);
    // The writer stops and is joined before anything is judged: destroying a thread that is still
    // joinable would end the whole program.
    done = true;
    writer.join();
    EXPECT_FALSE(published);
    EXPECT_EQ(failure.code, ExitCode::Changed);
    EXPECT_NE(failure.message.find("big.pak changed while it was published"), std::string::npos)
        << failure.message;
    EXPECT_FALSE(fs::exists(manifestPath(tree(), "release")));
    std::error_code none;  // the store may not exist: nothing was stored before big.pak
    // With an error_code a missing folder gives an empty loop instead of an exception. A 64 MiB
    // file found here would be a copy of big.pak with mixed old and new bytes.
    for (const auto& entry : fs::recursive_directory_iterator(tree() / "files", none))
        EXPECT_NE(fs::file_size(entry.path()), 64u << 20) << entry.path();  // no torn copy
}

TEST_F(PublishTest, LockedTreeWaitsOrFails) {
    Failure failure;
    ASSERT_TRUE(publish(options("release"), failure)) << failure.message;
    PublishOptions o = options("beta");
    o.noWait = true;
    {
        // The lock counts against a second user in the same process as well, so runCommand is
        // refused here. Leaving the block releases it; without that the last publish, which does
        // not wait either, would fail.
        TreeLock held;
        ASSERT_TRUE(held.acquire(lockPath(tree()), true, failure)) << failure.message;
        EXPECT_FALSE(publish(o, failure));
        EXPECT_EQ(failure.code, ExitCode::Locked);
        EXPECT_NE(failure.message.find("another brumewell-publish is writing this tree"),
                  std::string::npos);
    }
    EXPECT_TRUE(publish(o, failure)) << failure.message;
}

TEST_F(PublishTest, LeftoversOfAKilledRunAreRemovedByTheNext) {
    Failure failure;
    ASSERT_TRUE(publish(options("release"), failure)) << failure.message;
    writeFile(temporaryFolder(tree()) / "1234-1.part", std::string(1000, 'x'));
    // Where earlier versions left theirs, served under /files/.
    writeFile(tree() / "files/.publishing-99-1", std::string(1000, 'x'));
    writeFile(tree() / "api/v1/.publishing-99-2", "{");
    PublishOptions o = options("release");
    o.replace = true;
    ASSERT_TRUE(publish(o, failure)) << failure.message;
    // Empty but present: is_empty would throw if the folder itself had been removed. The other two
    // leftovers lie in folders that are served, so clearing the temporary folder alone would not
    // reach them.
    EXPECT_TRUE(fs::is_empty(temporaryFolder(tree())));
    EXPECT_FALSE(fs::exists(tree() / "files/.publishing-99-1"));
    EXPECT_FALSE(fs::exists(tree() / "api/v1/.publishing-99-2"));
}

}  // namespace

// A name outside ASCII is published with a warning, even when quiet: Windows and Linux clients
// store it under different names.
TEST_F(PublishTest, NamesOutsideAsciiArePublishedWithAWarning) {
    // Five letters of two UTF-8 bytes each. The name is valid and breaks no rule, so it is a case
    // for a warning and not for a refusal.
    writeFile(release() / "data/\xD0\xB0\xD1\x82\xD0\xBB\xD0\xB0\xD1\x81.bin", "atlas");
    std::ostringstream out;
    std::ostringstream warnings;
    Failure failure;
    // options() sets quiet, so the warning must come through its own stream regardless.
    ASSERT_TRUE(runCommand(options("release"), out, &warnings, failure)) << failure.message;
    const std::string text = warnings.str();
    EXPECT_NE(text.find("data/\xD0\xB0\xD1\x82\xD0\xBB\xD0\xB0\xD1\x81.bin is not ASCII"),
              std::string::npos)
        << text;
    // Plain ASCII names must not be warned about, or the warning would say nothing.
    EXPECT_EQ(text.find("bin/app"), std::string::npos) << text;
    EXPECT_NE(readFile(manifestPath(tree(), "release")).find("data/\xD0\xB0"), std::string::npos);
}
