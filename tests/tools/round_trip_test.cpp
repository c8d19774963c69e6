// A release published, served by the dev service and read back by the updater's client.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "net/md5.h"
#include "net/sha256.h"
#include "net/updater_api_json.h"
#include "tests/support/dev_service.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "updater/states/file_job.h"
#include "updater/tasks/patch_download.h"

namespace {

namespace fs = std::filesystem;

using testing_support::writeFile;

// Publishes into a folder that a local HTTP service serves, then reads it back with the updater's
// own client, so publisher, stored layout and client are checked against each other. The first
// test compares a small release entry by entry with a table of these expected values and downloads
// its files; the second publishes two versions of a large file and patches the older into the
// newer. In both, curl is initialised first, the tree folder exists before the service is made for
// it, and the service starts before publishing, because its URL is written into the lists.
struct Expected {
    std::string md5;
    bool mayBeModified;
    bool shouldBeRemoved;
    std::string accessMode;
};

TEST(RoundTripTest, PublishedReleaseReadsBackThroughTheClient) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    testing_support::TempFolder folder;
    const fs::path release = folder.path() / "release";
    const fs::path tree = folder.path() / "tree";
    writeFile(release / "Brumewell", std::string(100000, 'b'));
    // The one executable in the release, so that a mode other than 0644 has to pass through the
    // list.
    fs::permissions(release / "Brumewell", fs::perms(0755));
    writeFile(release / "lib/liblogging.so", "library");
    writeFile(release / "lib/config.ini", "[Debug]\n");
    fs::create_directories(tree);

    testing_support::DevService service(tree);
    ASSERT_TRUE(service.start());

    // The space makes the branch name a harder case for the stored path and for the client's
    // request.
    const std::string branch = "beta 2";
    publish::PublishOptions options;
    options.release = release;
    options.out = tree;
    options.branch = branch;
    options.filesUrl = service.url();
    // The second server is only expected back in the server list; the requests below go to the
    // first.
    options.servers = {service.url(), "https://mirror.example:8443"};
    options.mayBeModified = {"*.ini"};
    // This file is not in the release folder. It is listed as a removal, without digest, mode or
    // size.
    options.remove = {"old/plugin.dll"};
    options.releaseId = "build-42";  // an envelope member the client must accept
    std::ostringstream summary;
    publish::Failure failure;
    ASSERT_TRUE(publish::runCommand(options, summary, nullptr, failure)) << failure.message;

    UpdaterAPIJson client(service.url());
    std::vector<std::string> servers;
    ASSERT_TRUE(client.requestGetUpdateServersList(servers));
    EXPECT_EQ(servers, options.servers);

    updater::UpdateList list;
    ASSERT_TRUE(client.requestCheckVersionGetUpdateList(
        servers[0], publish::productForBranch(branch), "0.2.8-250-gba1019320", branch, list));
    EXPECT_TRUE(list.updateRequired);

    // Keyed by name, so the order of the list does not matter; the counts are compared first so
    // that a lacking entry is noticed.
    const std::map<std::string, Expected> expected = {
        {"Brumewell", {net::md5Hex(std::string(100000, 'b')), false, false, "0755"}},
        {"lib/config.ini", {net::md5Hex("[Debug]\n"), true, false, "0644"}},
        {"lib/liblogging.so", {net::md5Hex("library"), false, false, "0644"}},
        {"old/plugin.dll", {"", false, true, ""}}};
    ASSERT_EQ(list.files.size(), expected.size());
    for (const updater::FileEntry& entry : list.files) {
        const auto found = expected.find(entry.filename);
        ASSERT_NE(found, expected.end()) << entry.filename;
        EXPECT_EQ(entry.md5, found->second.md5) << entry.filename;
        EXPECT_EQ(entry.mayBeModified, found->second.mayBeModified) << entry.filename;
        EXPECT_EQ(entry.shouldBeRemoved, found->second.shouldBeRemoved) << entry.filename;
        EXPECT_EQ(entry.accessMode, found->second.accessMode) << entry.filename;
        EXPECT_EQ(entry.size.has_value(), !entry.shouldBeRemoved) << entry.filename;
        if (entry.shouldBeRemoved)
            continue;
        // Every listed file downloads with the listed digest, within the listed size.
        std::string md5;
        // The listed size is passed along as the limit. Both downloads of an entry write to the
        // same path, so each replaces the one before.
        ASSERT_TRUE(client.requestFile(entry.url, folder.path() / "download", md5, entry.size))
            << entry.url;
        EXPECT_EQ(md5, entry.md5) << entry.filename;
        EXPECT_EQ(fs::file_size(folder.path() / "download"), *entry.size) << entry.filename;
        // And with the listed SHA-256, computed by the transfer.
        net::FileRequest strong;
        // This overload lets the caller choose the digest, and the result carries it with the byte
        // count.
        strong.digest = net::DigestKind::kSha256;
        strong.maxBytes = entry.size;
        net::FileResult result;
        ASSERT_TRUE(client.requestFile(entry.url, folder.path() / "download", strong, result));
        EXPECT_EQ(result.digestHex, entry.sha256) << entry.filename;
        EXPECT_EQ(result.bytes, *entry.size) << entry.filename;
        // The check above shows that list and transfer agree; this one compares the list with a
        // digest computed from the known bytes.
        if (entry.filename == "lib/liblogging.so") {
            EXPECT_EQ(entry.sha256, net::sha256Hex("library"));
        }
    }

    // The release branch was never published in this tree.
    updater::UpdateList none;
    EXPECT_FALSE(client.requestCheckVersionGetUpdateList(servers[0], "player-win", "0.2.8",
                                                         "release", none));
    // The false alone could also mean a failed connection; the code of that same request shows
    // that the service answered and had no such list.
    EXPECT_EQ(client.lastHttpCode(), 404);
    service.stop();
    curl_global_cleanup();
}

// A large file published twice, the second time with an edit in its middle: the updater's
// patch of the first version, from the chunk index the publisher stored, is the second
// version, and only a small part of it crosses the network.
TEST(RoundTripTest, PublishedChunkIndexPatchesAnOldCopy) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    testing_support::TempFolder folder;
    const fs::path release = folder.path() / "release";
    const fs::path tree = folder.path() / "tree";
    std::string content(6 << 20, '\0');
    // The fixed seed gives the same 6291456 bytes in every run.
    std::mt19937 random(9);
    for (char& byte : content)
        byte = static_cast<char>(random());
    const std::string old = content;
    // The complement of a byte never equals it, so all 3000 bytes from offset 3145728 differ from
    // the old copy.
    for (std::size_t i = 0; i < 3000; ++i)
        content[content.size() / 2 + i] = static_cast<char>(~content[content.size() / 2 + i]);
    fs::create_directories(tree);
    testing_support::DevService service(tree);
    ASSERT_TRUE(service.start());
    publish::PublishOptions options;
    options.release = release;
    options.out = tree;
    options.branch = "release";
    options.filesUrl = service.url();
    options.servers = {service.url()};
    options.replace = true;
    publish::Failure failure;
    // The cast gives both pointers one type, without which the braced list has no element type to
    // deduce.
    for (const std::string* version : {&old, static_cast<const std::string*>(&content)}) {
        writeFile(release / "big.pak", *version);
        // Each pass starts without a release id, so none carries over from the first version.
        options.releaseId.clear();
        std::ostringstream summary;
        ASSERT_TRUE(publish::runCommand(options, summary, nullptr, failure)) << failure.message;
    }

    UpdaterAPIJson client(service.url());
    updater::UpdateList list;
    ASSERT_TRUE(client.requestCheckVersionGetUpdateList(
        service.url(), publish::productForBranch("release"), "0.2.8", "release", list));
    ASSERT_EQ(list.files.size(), 1u);
    const updater::FileEntry& entry = list.files[0];
    ASSERT_TRUE(entry.chunks);
    updater::states::FileJob job;
    job.filename = entry.filename;
    job.folder = folder.path() / "install";
    job.target = job.folder / "big.pak";
    job.needsDownload = true;
    job.entry = std::make_shared<const updater::FileEntry>(entry);
    // The old version lies at the target before the patch is tried, while the result goes to a
    // path of its own.
    writeFile(job.target, old);
    ASSERT_TRUE(updater::tasks::canPatch(job));
    const std::atomic<bool> interrupted{false};
    const fs::path temporary = job.folder / "patched";
    ASSERT_TRUE(updater::tasks::patchFile(client, job, temporary, interrupted));
    // Compared inside EXPECT_TRUE so that a failure does not print two 6 MiB strings.
    EXPECT_TRUE(testing_support::readFile(temporary) == content);
    std::uint64_t sent = 0;
    // Cutting the service's URL off leaves the path of the plain file, so the count covers what
    // was sent of that file and not the chunk index.
    ASSERT_TRUE(service.waitForBytesSent(entry.url.substr(service.url().size()), 1, sent));
    // The limit is 629145 bytes for an edit of 3000, which leaves room for whole chunks around it
    // but not for a full download.
    EXPECT_LT(sent, content.size() / 10);
    service.stop();
    curl_global_cleanup();
}

}  // namespace
