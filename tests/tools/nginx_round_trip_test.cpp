// A tree published, rolled back and pruned while a real nginx serves it with the
// configuration the publisher writes; and pushed to an object store behind the edge
// configuration it writes.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "net/list_signature.h"
#include "net/md5.h"
#include "net/updater_api_json.h"
#include "tests/support/dev_service.h"
#include "tests/support/edge_servers.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/nginx_config.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;

using testing_support::writeFile;

// Runs publisher commands in-process on a temporary folder, then reads the result back over HTTPS
// from a private nginx started on the generated configuration. The publishing helpers write the
// tree, and servedRelease closes the loop by downloading a list, its signature and each file it
// names. The port and base address chosen in SetUp go into the published lists, the configuration
// and the requests, so the three must agree. A first publish has to come before a server starts,
// because it writes the configuration the server is given; later ones change the tree under the
// running server.
struct Answer {
    long status = 0;
    std::string headers;
    std::string body;
};

// Serves as both the body and the header callback of libcurl. The data is not null-terminated, so
// its length is size * count, and returning any other number would make libcurl abort the
// transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A transfer that fails leaves status at 0, which no test accepts as 200 or 404. An HTTP error
// such as 404 still counts as a completed transfer here, so its status, headers and body are all
// kept.
Answer fetch(const std::string& url) {
    Answer answer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Peer verification stays at its default, on, so the server certificate must chain to this
    // test CA. libcurl copies string options, so the pointer need not outlive the call.
    curl_easy_setopt(curl, CURLOPT_CAINFO,
                     testing_support::DevService::testCaCertificate().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    // With this option set, libcurl decodes the body before append sees it. Tests therefore
    // compare plain bytes, and only the collected headers tell whether a transfer was compressed.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    return answer;
}

using testing_support::PrivateNginx;
using testing_support::S3Server;

int freePort() {
    return testing_support::freeLocalPort();
}

class NginxRoundTripTest : public testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running. base_ is built from
    // port_, so the port must be chosen first.
    void SetUp() override {
        if (!PrivateNginx::installed())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(testing_support::DevService::ensureTestCa());
        port_ = freePort();
        base_ = "https://localhost:" + std::to_string(port_);
    }

    // Takes the options by value, so the output folder and quiet flag set here do not reach the
    // caller's copy. A failure is recorded with its message and also returned, so that a caller
    // can stop with ASSERT_TRUE. A command expected to fail must go to runCommand directly.
    bool run(PublishOptions options) {
        options.out = folder_.path() / "tree";
        options.quiet = true;
        std::ostringstream out;
        Failure failure;
        const bool ok = runCommand(options, out, nullptr, failure);
        EXPECT_TRUE(ok) << failure.message;
        return ok;
    }
    // Rewrites only version.txt; other files already in the release folder stay and are part of
    // the next release too. The content decides the MD5, and with it the stored name the tests ask
    // for later.
    bool publishVersion(const std::string& id, const std::string& content,
                        const std::string& edgeOrigin = {}) {
        writeFile(folder_.path() / "release/version.txt", content);
        PublishOptions options;
        options.edgeOrigin = edgeOrigin;
        options.edgeCache = (folder_.path() / "edge-cache").string();
        options.release = folder_.path() / "release";
        options.branch = "release";
        // The file addresses in the list start with base_, and servedRelease relies on that when
        // it cuts this prefix off.
        options.filesUrl = base_;
        options.servers = {base_};
        options.replace = true;
        options.releaseId = id;
        const fs::path ca = testing_support::DevService::testCaFolder();
        options.nginx.port = static_cast<unsigned>(port_);
        options.nginx.certificate = (ca / "server.pem").string();
        options.nginx.key = (ca / "server.key").string();
        options.nginx.serverName = "localhost";
        // servedRelease verifies with signing-key.pub.pem from this same folder, so the key pair
        // must stay together.
        options.signingKey = ca / "signing-key.pem";
        return run(options);
    }
    // The served list's release id, after checking that every file it names is served with
    // its MD5.
    // server: the mirror asked (base_ unless given); files are asked of it too.
    std::string servedRelease(std::string server = {}) {
        if (server.empty())
            server = base_;
        const Answer list =
            fetch(server + "/updater/check_update.json?product=player-win&branch=release");
        EXPECT_EQ(list.status, 200);
        std::vector<ManifestEntry> entries;
        std::string id;
        EXPECT_TRUE(readManifestJson(list.body, entries, id)) << list.body;
        // Its signature, at the same query, over exactly the bytes served.
        const Answer signature =
            fetch(server + "/updater/check_update.json.sig?product=player-win&branch=release");
        EXPECT_EQ(signature.status, 200);
        // The bytes checked are those libcurl has already decoded, so a compressed transfer of the
        // list does not disturb the signature.
        EXPECT_EQ(net::checkListSignature(
                      list.body, signature.body,
                      {testing_support::readFile(testing_support::DevService::testCaFolder() /
                                                 "signing-key.pub.pem")}),
                  net::ListSignature::kValid);
        for (const ManifestEntry& entry : entries) {
            const Answer file = fetch(server + entry.url.substr(base_.size()));
            EXPECT_EQ(file.status, 200) << entry.url;
            EXPECT_EQ(net::md5Hex(file.body), entry.md5) << entry.filename;
        }
        return id;
    }

    testing_support::TempFolder folder_;
    int port_ = 0;
    std::string base_;
};

TEST_F(NginxRoundTripTest, RollbackAndPruneAsServed) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // This file is part of all three releases below, so prune has to keep it even while it removes
    // the older releases that also name it.
    writeFile(folder_.path() / "release/lib/Brumewell", std::string(300000, 'p'));
    ASSERT_TRUE(publishVersion("v1", "one"));
    PrivateNginx nginx(folder_.path() / "nginx", folder_.path() / "tree/nginx.conf");
    ASSERT_TRUE(nginx.start(base_ + "/")) << nginx.errorLog();
    EXPECT_EQ(servedRelease(), "v1");

    // A cache must ask again for a list every time; content may be kept for good.
    const Answer list =
        fetch(base_ + "/updater/check_update.json?product=player-win&branch=release");
    EXPECT_NE(list.headers.find("Cache-Control: no-cache"), std::string::npos) << list.headers;
    EXPECT_NE(list.headers.find("Vary: Accept-Encoding"), std::string::npos) << list.headers;
    const Answer servers = fetch(base_ + "/api/v1/update_servers_list.json");
    EXPECT_NE(servers.headers.find("Cache-Control: no-cache"), std::string::npos)
        << servers.headers;
    // The stored name follows from the MD5 of the content, so the address can be worked out
    // without reading the list.
    const Answer content = fetch(base_ + "/" + storedFileName(net::md5Hex("one")));
    EXPECT_EQ(content.status, 200);
    EXPECT_NE(content.headers.find("immutable"), std::string::npos) << content.headers;
    EXPECT_EQ(fetch(base_ + "/.publish/lock").status, 404);
    // The file does exist in the served folder, as nginx was started from it, so a 404 shows that
    // the configuration withholds it.
    EXPECT_EQ(fetch(base_ + "/nginx.conf").status, 404);
    // Two dots as a product would climb out of the product's folder if the query were turned into
    // a path as it stands.
    EXPECT_EQ(fetch(base_ + "/updater/check_update.json.sig?product=..&branch=release").status,
              404);

    // nginx keeps running and is not reloaded, so the new list has to show from the changed tree
    // alone.
    ASSERT_TRUE(publishVersion("v2", "two"));
    EXPECT_EQ(servedRelease(), "v2");
    // No release id is given, so the branch goes back to the release before the live one, from v2
    // to v1. The key is needed because the list served afterwards must again carry a valid
    // signature.
    PublishOptions rollback;
    rollback.command = Command::Rollback;
    rollback.branch = "release";
    rollback.signingKey = testing_support::DevService::testCaFolder() / "signing-key.pem";
    ASSERT_TRUE(run(rollback));
    EXPECT_EQ(servedRelease(), "v1");

    ASSERT_TRUE(publishVersion("v3", "three"));
    PublishOptions prune;
    prune.command = Command::Prune;
    prune.keep = 1;
    prune.graceSeconds = 0;  // no download of the older releases runs
    ASSERT_TRUE(run(prune));
    // Checked before the 404s: the files v3 names, the shared large one included, must survive the
    // prune.
    EXPECT_EQ(servedRelease(), "v3");
    // The contents "two" and "one" belong only to v2 and v1, which keep = 1 drops, so their stored
    // files go with them.
    EXPECT_EQ(fetch(base_ + "/" + storedFileName(net::md5Hex("two"))).status, 404);
    EXPECT_EQ(fetch(base_ + "/" + storedFileName(net::md5Hex("one"))).status, 404);
    rollback.releaseId = "v1";
    Failure failure;
    std::ostringstream out;
    // Set by hand because this call bypasses run, which would report the expected refusal as a
    // test failure.
    rollback.out = folder_.path() / "tree";
    EXPECT_FALSE(runCommand(rollback, out, nullptr, failure));  // pruned
    // A refused rollback must leave the live list, its signature and its files as they were.
    EXPECT_EQ(servedRelease(), "v3");
    curl_global_cleanup();
}

// The keys documents go out as the tree holds them (signatures uncompressed), asked for again
// each time; nothing else under updater/ is served.
TEST_F(NginxRoundTripTest, KeysDocumentsAsServed) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ASSERT_TRUE(publishVersion("v1", "one"));
    // The root key pair lies beside the tree, not in it, so its private half is outside the folder
    // nginx serves.
    const fs::path root = folder_.path() / "root";
    Failure failure;
    ASSERT_TRUE(makeKeyPair(root, failure, kRootPrivateKeyFileName, kRootPublicKeyFileName))
        << failure.message;
    PublishOptions sign;
    sign.command = Command::SignKeys;
    sign.rootKeys = {root / kRootPrivateKeyFileName};
    sign.listKeys = {testing_support::DevService::testCaFolder() / "signing-key.pub.pem"};
    // Each run writes a further numbered document: the first gives keys/1.json, the second
    // keys/2.json, and the first stays available.
    ASSERT_TRUE(run(sign));
    ASSERT_TRUE(run(sign));  // version 2
    PrivateNginx nginx(folder_.path() / "nginx", folder_.path() / "tree/nginx.conf");
    ASSERT_TRUE(nginx.start(base_ + "/")) << nginx.errorLog();
    const fs::path updater = folder_.path() / "tree/updater";
    for (const char* path :
         {"keys.json", "keys.json.sig", "keys/1.json", "keys/1.json.sig", "keys/2.json"}) {
        const Answer answer = fetch(base_ + "/updater/" + path);
        EXPECT_EQ(answer.status, 200) << path;
        EXPECT_EQ(answer.body, testing_support::readFile(updater / path)) << path;
        EXPECT_NE(answer.headers.find("Cache-Control: no-cache"), std::string::npos) << path;
        // fetch hides compression of the body, so the missing header is the evidence that
        // signatures are sent as they are.
        if (std::string(path).find(".sig") != std::string::npos) {
            EXPECT_EQ(answer.headers.find("Content-Encoding"), std::string::npos) << path;
        }
    }
    // The unnumbered name must give the newest document, which after two runs is number 2.
    EXPECT_EQ(fetch(base_ + "/updater/keys.json").body, fetch(base_ + "/updater/keys/2.json").body);
    // This file is really on disk, so its 404 below comes from the configuration and not from a
    // missing file.
    writeFile(updater / "keys/notes.txt", "private");
    for (const char* path :
         {"/updater/keys/3.json", "/updater/keys/notes.txt", "/updater/keys/x.json",
          "/updater/check_update/player-win/"
          "release.json"})
        EXPECT_EQ(fetch(base_ + path).status, 404) << path;
    curl_global_cleanup();
}

// A tree pushed to an object store and served by the edge configuration the publisher
// writes: the updater's own requests (query parameters and all) reach each branch's list,
// its signature and its files; a new release pushed later is served at once, while content
// comes from the edge's cache.
TEST_F(NginxRoundTripTest, PushedToAnObjectStoreAndServedThroughTheEdge) {
    if (!S3Server::installed())
        GTEST_SKIP() << "rclone or s3rver is missing (scripts/install-deps installs them)";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int storePort = freePort();
    S3Server store(folder_.path() / "s3", storePort);
    ASSERT_TRUE(store.start("mirror"));
    // The remote name must match the "bwstore:" prefix in the push below, and the bucket started
    // above is the "mirror" in both that remote and origin.
    store.configureRcloneRemote("bwstore");
    const std::string origin = "http://127.0.0.1:" + std::to_string(storePort) + "/mirror";
    std::string big(5 << 20, '\0');
    // Fills 5 MiB with varied but repeatable bytes, so a misplaced range would change the MD5.
    // Bits 13 to 20 of the product are kept: for i = 1, 2654435761 >> 13 is 324027, whose low byte
    // is 187.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    writeFile(folder_.path() / "release/data/big.pak", big);
    ASSERT_TRUE(publishVersion("v1", "one", origin));
    // The same build is published to a second branch of the same tree, so both lists name the same
    // two files.
    PublishOptions qa;
    qa.release = folder_.path() / "release";
    qa.branch = "qa";
    qa.filesUrl = base_;
    qa.signingKey = testing_support::DevService::testCaFolder() / "signing-key.pem";
    ASSERT_TRUE(run(qa));
    // One push fills the object store and a second mirror, a folder its own nginx serves.
    const fs::path second = folder_.path() / "second-mirror";
    PublishOptions push;
    push.command = Command::Push;
    push.remotes = {"bwstore:mirror", second.string()};
    ASSERT_TRUE(run(push));

    // This configuration reads from the object store, so the push has to come first; publishing
    // alone changes nothing the edge serves.
    PrivateNginx edge(folder_.path() / "nginx", folder_.path() / "tree/nginx-edge.conf");
    ASSERT_TRUE(edge.start(base_ + "/")) << edge.errorLog();
    EXPECT_EQ(servedRelease(), "v1");
    // The updater's client, asking what it always asks.
    UpdaterAPIJson client(base_);
    std::vector<std::string> servers;
    ASSERT_TRUE(client.requestGetUpdateServersList(servers));
    EXPECT_EQ(servers, std::vector<std::string>{base_});
    for (const char* branch : {"release", "qa"}) {
        updater::UpdateList list;
        ASSERT_TRUE(client.requestCheckVersionGetUpdateList(base_, productForBranch(branch),
                                                            "0.2.8", branch, list))
            << branch;
        // The two files are version.txt and data/big.pak.
        EXPECT_EQ(list.files.size(), 2u) << branch;
        for (const updater::FileEntry& entry : list.files) {
            std::string md5;
            ASSERT_TRUE(client.requestFile(entry.url, folder_.path() / "download", md5, entry.size))
                << entry.url;
            EXPECT_EQ(md5, entry.md5) << entry.filename;
        }
    }
    const Answer listed =
        fetch(base_ + "/updater/check_update.json?product=player-win&branch=release");
    EXPECT_NE(listed.headers.find("Cache-Control: no-cache"), std::string::npos) << listed.headers;
    const Answer content = fetch(base_ + "/" + storedFileName(net::md5Hex(big)));
    EXPECT_NE(content.headers.find("immutable"), std::string::npos) << content.headers;
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(content.body == big);
    EXPECT_FALSE(fs::is_empty(folder_.path() / "edge-cache"));  // kept at the edge
    for (const char* path : {"/updater/check_update.json?product=player-win&branch=..%2Fx",
                             "/updater/check_update.json?product=player-win&branch=beta",
                             "/files/00/"
                             "0123",
                             "/.publish/lock"})
        EXPECT_EQ(fetch(base_ + path).status, 404) << path;

    // The second mirror, served as the tree is.
    const int secondPort = freePort();
    NginxOptions secondSite;
    secondSite.port = static_cast<unsigned>(secondPort);
    const fs::path ca = testing_support::DevService::testCaFolder();
    secondSite.certificate = (ca / "server.pem").string();
    secondSite.key = (ca / "server.key").string();
    secondSite.serverName = "localhost";
    writeFile(folder_.path() / "second.conf", nginxConfig(second, secondSite));
    PrivateNginx secondNginx(folder_.path() / "nginx2", folder_.path() / "second.conf");
    const std::string secondBase = "https://localhost:" + std::to_string(secondPort);
    ASSERT_TRUE(secondNginx.start(secondBase + "/")) << secondNginx.errorLog();
    // The mirrored list still names base_ in its addresses; servedRelease replaces that part, so
    // the files too come from this server and not from the edge.
    EXPECT_EQ(servedRelease(secondBase), "v1");

    // The next release: its list is asked of the store again, its content of the edge's cache.
    ASSERT_TRUE(publishVersion("v2", "two", origin));
    // The same push options are used again, so one run brings both mirrors to v2 while their
    // servers keep running.
    ASSERT_TRUE(run(push));
    EXPECT_EQ(servedRelease(), "v2");
    EXPECT_EQ(servedRelease(secondBase), "v2");
    curl_global_cleanup();
}

}  // namespace
