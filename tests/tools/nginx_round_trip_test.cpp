// A tree published, rolled back and pruned while a real nginx serves it with the
// configuration the publisher writes.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/list_signature.h"
#include "net/md5.h"
#include "tests/support/dev_service.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace publish;

using testing_support::writeFile;

int freePort() {
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socketFd);
    return port;
}

struct Answer {
    long status = 0;
    std::string headers;
    std::string body;
};

std::size_t append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

Answer fetch(const std::string& url) {
    Answer answer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO,
                     testing_support::DevService::testCaCertificate().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    return answer;
}

// nginx with the tree's nginx.conf in an http block of its own; stopped when it goes.
class PrivateNginx {
public:
    PrivateNginx(const fs::path& folder, const fs::path& site) : folder_(folder) {
        fs::create_directories(folder_);
        std::ofstream(folder_ / "nginx.conf")
            << (geteuid() == 0 ? "user root;\n" : "") << "worker_processes 1;\npid "
            << folder_.string() << "/nginx.pid;\nerror_log " << folder_.string()
            << "/error.log;\nevents { worker_connections 64; }\nhttp {\n"
            << "    include /etc/nginx/mime.types;\n    access_log off;\n"
            << "    client_body_temp_path " << folder_.string() << "/body;\n"
            << "    proxy_temp_path " << folder_.string() << "/proxy;\n"
            << "    fastcgi_temp_path " << folder_.string() << "/fastcgi;\n"
            << "    uwsgi_temp_path " << folder_.string() << "/uwsgi;\n"
            << "    scgi_temp_path " << folder_.string() << "/scgi;\n"
            << "    include " << site.string() << ";\n}\n";
    }
    ~PrivateNginx() {
        if (pid_ > 0) {
            kill(pid_, SIGQUIT);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    bool start(const std::string& probe) {
        std::string prefix = folder_.string();
        std::string config = (folder_ / "nginx.conf").string();
        std::vector<char*> argv = {const_cast<char*>("nginx"),
                                   const_cast<char*>("-p"),
                                   prefix.data(),
                                   const_cast<char*>("-c"),
                                   config.data(),
                                   const_cast<char*>("-g"),
                                   const_cast<char*>("daemon off;"),
                                   nullptr};
        if (posix_spawnp(&pid_, "nginx", nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        for (int i = 0; i < 100; ++i) {
            if (fetch(probe).status == 200)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string errorLog() const {
        std::ifstream file(folder_ / "error.log");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    fs::path folder_;
    pid_t pid_ = -1;
};

bool nginxInstalled() {
    return std::system("command -v nginx >/dev/null 2>&1") == 0;
}

class NginxRoundTripTest : public testing::Test {
protected:
    void SetUp() override {
        if (!nginxInstalled())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(testing_support::DevService::ensureTestCa());
        port_ = freePort();
        base_ = "https://localhost:" + std::to_string(port_);
    }

    bool run(PublishOptions options) {
        options.out = folder_.path() / "tree";
        options.quiet = true;
        std::ostringstream out;
        Failure failure;
        const bool ok = runCommand(options, out, nullptr, failure);
        EXPECT_TRUE(ok) << failure.message;
        return ok;
    }
    bool publishVersion(const std::string& id, const std::string& content) {
        writeFile(folder_.path() / "release/version.txt", content);
        PublishOptions options;
        options.release = folder_.path() / "release";
        options.branch = "release";
        options.filesUrl = base_;
        options.servers = {base_};
        options.replace = true;
        options.releaseId = id;
        const fs::path ca = testing_support::DevService::testCaFolder();
        options.nginx.port = static_cast<unsigned>(port_);
        options.nginx.certificate = (ca / "server.pem").string();
        options.nginx.key = (ca / "server.key").string();
        options.nginx.serverName = "localhost";
        options.signingKey = ca / "signing-key.pem";
        return run(options);
    }
    // The served list's release id, after checking that every file it names is served with
    // its MD5.
    std::string servedRelease() {
        const Answer list =
            fetch(base_ + "/updater/check_update.json?product=player-win&branch=release");
        EXPECT_EQ(list.status, 200);
        std::vector<ManifestEntry> entries;
        std::string id;
        EXPECT_TRUE(readManifestJson(list.body, entries, id)) << list.body;
        // Its signature, at the same query, over exactly the bytes served.
        const Answer signature =
            fetch(base_ + "/updater/check_update.json.sig?product=player-win&branch=release");
        EXPECT_EQ(signature.status, 200);
        EXPECT_EQ(net::checkListSignature(
                      list.body, signature.body,
                      {testing_support::readFile(testing_support::DevService::testCaFolder() /
                                                 "signing-key.pub.pem")}),
                  net::ListSignature::kValid);
        for (const ManifestEntry& entry : entries) {
            const Answer file = fetch(entry.url);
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
    const Answer content = fetch(base_ + "/" + storedFileName(net::md5Hex("one")));
    EXPECT_EQ(content.status, 200);
    EXPECT_NE(content.headers.find("immutable"), std::string::npos) << content.headers;
    EXPECT_EQ(fetch(base_ + "/.publish/lock").status, 404);
    EXPECT_EQ(fetch(base_ + "/nginx.conf").status, 404);
    EXPECT_EQ(fetch(base_ + "/updater/check_update.json.sig?product=..&branch=release").status,
              404);

    ASSERT_TRUE(publishVersion("v2", "two"));
    EXPECT_EQ(servedRelease(), "v2");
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
    ASSERT_TRUE(run(prune));
    EXPECT_EQ(servedRelease(), "v3");
    EXPECT_EQ(fetch(base_ + "/" + storedFileName(net::md5Hex("two"))).status, 404);
    EXPECT_EQ(fetch(base_ + "/" + storedFileName(net::md5Hex("one"))).status, 404);
    rollback.releaseId = "v1";
    Failure failure;
    std::ostringstream out;
    rollback.out = folder_.path() / "tree";
    EXPECT_FALSE(runCommand(rollback, out, nullptr, failure));  // pruned
    EXPECT_EQ(servedRelease(), "v3");
    curl_global_cleanup();
}

// The keys documents go out as the tree holds them (signatures uncompressed), asked for again
// each time; nothing else under updater/ is served.
TEST_F(NginxRoundTripTest, KeysDocumentsAsServed) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ASSERT_TRUE(publishVersion("v1", "one"));
    const fs::path root = folder_.path() / "root";
    Failure failure;
    ASSERT_TRUE(makeKeyPair(root, failure, kRootPrivateKeyFileName, kRootPublicKeyFileName))
        << failure.message;
    PublishOptions sign;
    sign.command = Command::SignKeys;
    sign.rootKeys = {root / kRootPrivateKeyFileName};
    sign.listKeys = {testing_support::DevService::testCaFolder() / "signing-key.pub.pem"};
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
        if (std::string(path).find(".sig") != std::string::npos) {
            EXPECT_EQ(answer.headers.find("Content-Encoding"), std::string::npos) << path;
        }
    }
    EXPECT_EQ(fetch(base_ + "/updater/keys.json").body, fetch(base_ + "/updater/keys/2.json").body);
    writeFile(updater / "keys/notes.txt", "private");
    for (const char* path :
         {"/updater/keys/3.json", "/updater/keys/notes.txt", "/updater/keys/x.json",
          "/updater/check_update/player-win/"
          "release.json"})
        EXPECT_EQ(fetch(base_ + path).status, 404) << path;
    curl_global_cleanup();
}

}  // namespace
