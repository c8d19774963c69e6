// A whole update run against an object store: the release is published, pushed with rclone
// to an S3-compatible server on 127.0.0.1 and served by nginx with the edge configuration the
// publisher writes; the real run asks what it always asks and installs the release.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/dev_service.h"
#include "tests/support/edge_servers.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/run_driver.h"
#include "tools/publish/publisher.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PrivateNginx;
using testing_support::S3Server;

// The order matters: the store must listen before the push, publishing writes both the tree that
// is pushed and the nginx configuration, and only then can the edge start and the run ask it for
// files.
TEST(EdgeRun, InstallsAReleasePushedToAnObjectStore) {
    if (!PrivateNginx::installed() || !S3Server::installed())
        GTEST_SKIP() << "nginx, rclone or s3rver is missing (scripts/install-deps installs them)";
    ASSERT_TRUE(testing_support::DevService::ensureTestCa());
    testing_support::TempFolder folder;
    const int storePort = testing_support::freeLocalPort();
    // The store has not bound its port yet, so the second call may return the same number; the
    // loop draws until the two differ.
    int edgePort = testing_support::freeLocalPort();
    while (edgePort == storePort)
        edgePort = testing_support::freeLocalPort();
    S3Server store(folder.path() / "s3", storePort);
    ASSERT_TRUE(store.start("updates"));
    // The push below names this remote and the bucket started above as edgerun:updates, so the
    // names must agree.
    store.configureRcloneRemote("edgerun");
    const std::string base = "https://localhost:" + std::to_string(edgePort);

    std::map<std::string, std::string> files = {{"lib/Brumewell", "#!/bin/sh\necho player\n"},
                                                {"data/big.pak", std::string(5 << 20, 'z')}};
    // Twenty small files spread over three folders, each with its own length and letter, so that
    // mixed-up contents show: i = 4 gives data/set1/file4.bin with 248 times 'e'.
    for (int i = 0; i < 20; ++i)
        files["data/set" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".bin"] =
            std::string(100 + i * 37, static_cast<char>('a' + i));
    for (const auto& [path, content] : files)
        testing_support::writeFile(folder.path() / "release" / path, content);

    const fs::path ca = testing_support::DevService::testCaFolder();
    updater::UpdaterSettings settings;
    publish::PublishOptions options;
    options.product = settings.product;  // the product this build asks for
    options.release = folder.path() / "release";
    options.out = folder.path() / "tree";
    options.branch = "release";
    // The release names the edge's address although nothing listens there yet; the port was chosen
    // beforehand for this reason.
    options.filesUrl = base;
    options.servers = {base};
    options.signingKey = ca / "signing-key.pem";
    options.nginx.port = static_cast<unsigned>(edgePort);
    options.nginx.certificate = (ca / "server.pem").string();
    options.nginx.key = (ca / "server.key").string();
    options.nginx.serverName = "localhost";
    // The edge fetches from the store over plain HTTP, and the path is the bucket; only the side
    // facing the updater uses the certificate.
    options.edgeOrigin = "http://127.0.0.1:" + std::to_string(storePort) + "/updates";
    options.edgeCache = (folder.path() / "edge-cache").string();
    options.quiet = true;
    std::ostringstream out;
    publish::Failure failure;
    ASSERT_TRUE(publish::runCommand(options, out, nullptr, failure)) << failure.message;
    // The push takes the folder the first command filled and needs none of the other publish
    // settings.
    publish::PublishOptions push;
    push.command = publish::Command::Push;
    push.out = options.out;
    push.remotes = {"edgerun:updates"};
    push.quiet = true;
    ASSERT_TRUE(publish::runCommand(push, out, nullptr, failure)) << failure.message;

    PrivateNginx edge(folder.path() / "nginx", folder.path() / "tree/nginx-edge.conf");
    ASSERT_TRUE(edge.start(base + "/")) << edge.errorLog();

    // Both addresses are the edge's, so the run has no other server to fall back to and a success
    // must have come through nginx.
    settings.serviceBaseUrl = base;
    settings.fallbackServerUrl = base;
    settings.retryPause = std::chrono::milliseconds(20);
    const fs::path install = folder.path() / "install";
    RunDriver driver(settings, install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), "");
    EXPECT_EQ(driver.updaterApi().updateState.getUpdateServer(), base);
    // Compared inside EXPECT_TRUE so that a mismatch prints the path and not 5 MiB of content.
    for (const auto& [path, content] : files)
        EXPECT_TRUE(testing_support::readFile(install / path) == content) << path;
}

}  // namespace
