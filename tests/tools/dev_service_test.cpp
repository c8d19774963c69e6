// The dev service's own promises: scenario faults, the tree boundary and a clean stop.

#include "tests/support/dev_service.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "net/curl_helper.h"
#include "net/response_sink.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DevService;

using testing_support::writeFile;

// gtest makes a new fixture object for each test, so each one gets its own temporary folder and
// tree, and starts its own DevService over it.
class DevServiceTest : public testing::Test {
protected:
    // secret.txt lies in the tree but under no served folder, and outside.txt lies beside the
    // tree. Both exist, so a 404 for them comes from the service's routing and not from a missing
    // file.
    void SetUp() override {
        // Paired with the cleanup in TearDown, since libcurl counts these calls. Clients are
        // locals of the test bodies, so they are gone before the cleanup runs.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Seven bytes, offsets 0 to 6. The expected ranges and byte counts below depend on this
        // text.
        writeFile(tree() / "files/a", "content");
        writeFile(tree() / "api/v1/update_servers_list.json", "{}");
        writeFile(tree() / "secret.txt", "not served");
        writeFile(folder_.path() / "outside.txt", "not served");
    }
    void TearDown() override { curl_global_cleanup(); }
    fs::path tree() const { return folder_.path() / "tree"; }

    testing_support::TempFolder folder_;
};

TEST_F(DevServiceTest, ScenarioFaultsSkipThenCountDown) {
    const fs::path scenario = folder_.path() / "scenario.json";
    // With skip 1 and count 2, the first request passes, the second and third get 500, and the
    // fourth passes again. The requests below follow that order, so adding one under /files/
    // shifts the rest.
    writeFile(scenario,
              R"({"faults": [{"prefix": "/files/", "skip": 1, "status": 500, "count": 2}]})");
    testing_support::DevServiceOptions options;
    options.scenario = scenario;
    DevService service(tree(), options);
    ASSERT_TRUE(service.start());
    CURLHelper client;
    EXPECT_TRUE(client.requestGET(service.url() + "/files/a"));
    EXPECT_FALSE(client.requestGET(service.url() + "/files/a"));
    EXPECT_FALSE(client.requestGET(service.url() + "/files/a"));
    // A false result alone could also mean a lost connection; the code shows that the fault
    // answered.
    EXPECT_EQ(client.lastHttpCode(), 500);
    ASSERT_TRUE(client.requestGET(service.url() + "/files/a"));
    EXPECT_EQ(client.responseBody(), "content");
    // Other prefixes were never affected.
    EXPECT_TRUE(client.requestGET(service.url() + "/api/v1/update_servers_list.json"));
}

// "bytes=N-" and "bytes=N-M" ranges of the tree's files, the faults that answer them wrongly,
// and the body bytes of every answer in the log.
TEST_F(DevServiceTest, AnswersRangesAndLogsTheBytesSent) {
    DevService service(tree());
    ASSERT_TRUE(service.start());
    using testing_support::Fault;
    // Both ends of a range are inclusive: 1 to 3 of "content" is "ont", three bytes. An end past
    // the file is cut to its last byte, so 5 to 100 becomes 5-6/7, while a start of 7 or more is
    // answered with 416.
    const struct {
        const char* name;
        std::uint64_t from;
        std::optional<std::uint64_t> to;  // none: "bytes=from-"
        std::optional<Fault> fault;
        long code;
        const char* body;
        const char* contentRange;  // of an answer with a body
    } cases[] = {
        {"the rest", 3, std::nullopt, std::nullopt, 206, "tent", "bytes 3-6/7"},
        {"the last byte", 6, std::nullopt, std::nullopt, 206, "t", "bytes 6-6/7"},
        {"past the end", 7, std::nullopt, std::nullopt, 416, "", ""},
        {"a middle", 1, 3, std::nullopt, 206, "ont", "bytes 1-3/7"},
        {"one byte", 0, 0, std::nullopt, 206, "c", "bytes 0-0/7"},
        {"an end past the file's", 5, 100, std::nullopt, 206, "nt", "bytes 5-6/7"},
        {"a start past the file's", 7, 9, std::nullopt, 416, "", ""},
        {"ignored", 3, std::nullopt, Fault("/files/").ignoringRange(), 200, "content", ""},
        {"ignored middle", 1, 3, Fault("/files/").ignoringRange(), 200, "content", ""},
        {"from the start", 3, std::nullopt, Fault("/files/").rangeFromStart(), 206, "content",
         "bytes 0-6/7"},
        {"middle from the start", 2, 3, Fault("/files/").rangeFromStart(), 206, "content",
         "bytes 0-6/7"},
        // A broken transfer has no status.
        {"cut", 1, std::nullopt, Fault("/files/").truncated(2), 0, "on", "bytes 1-6/7"},
    };
    // Keeps the range header and the body for comparison. The comma operator stores the value
    // first and then returns true.
    struct HeaderSink final : ResponseSink {
        bool begin(long, const std::string& range) override { return contentRange = range, true; }
        bool write(const char* data, std::size_t size) override {
            // Appended, because libcurl may deliver a body in several pieces.
            return body.append(data, size), true;
        }
        std::string contentRange, body;
    };
    // One service runs through all the cases, so its log is compared with totals: ten answers with
    // a body, 41 bytes together.
    std::uint64_t expectedSent = 0;
    std::size_t bodies = 0;
    for (const auto& c : cases) {
        // Set or cleared before each request, so a case without a fault does not inherit one from
        // an earlier case.
        ASSERT_TRUE(c.fault ? service.setFaults({*c.fault}) : service.clearFaults());
        // A new client per case keeps one case's range from carrying over into the next.
        CURLHelper client;
        client.setAcceptEncoding(false);  // the log counts bytes on the wire
        if (c.to)
            client.setRange(c.from, *c.to);
        else
            client.setRangeFrom(c.from);
        HeaderSink sink;
        // The result is not checked here because some cases are meant to fail; the code and the
        // body tell them apart.
        client.requestGET(service.url() + "/files/a", sink);
        EXPECT_EQ(client.lastHttpCode(), c.code) << c.name;
        EXPECT_EQ(sink.body, c.body) << c.name;
        // The 416 rows have no body, so their empty contentRange is not compared.
        if (!sink.body.empty()) {
            EXPECT_EQ(sink.contentRange, c.contentRange) << c.name;
        }
        expectedSent += std::string(c.body).size();
        // Adds 1 for every case but the 416 ones. The cut transfer counts too: its code is 0, but
        // two bytes were sent.
        bodies += c.code != 416;
    }
    std::uint64_t sent = 0;
    // Waits for the log, since a finished request does not tell the client that the service has
    // already logged it.
    EXPECT_TRUE(service.waitForBytesSent("/files/a", bodies, sent));
    EXPECT_EQ(sent, expectedSent);
}

// The way out of files/ is tried both plain and percent-encoded: %2e is a dot, so
// /files/%2e%2e/secret.txt decodes to /files/../secret.txt, a file that exists.
TEST_F(DevServiceTest, ServesOnlyTheTreesRoutes) {
    DevService service(tree());
    ASSERT_TRUE(service.start());
    CURLHelper client;
    for (const char* path : {"/secret.txt", "/files/../secret.txt", "/files/%2e%2e/secret.txt",
                             "/files/%2e%2e/%2e%2e/outside.txt", "/updater/check_update.json"}) {
        EXPECT_FALSE(client.requestGET(service.url() + path)) << path;
        EXPECT_EQ(client.lastHttpCode(), 404) << path;
    }
}

// The keys documents are static files of the tree, served as they are and subject to faults
// like any path; nothing else under updater/ is.
TEST_F(DevServiceTest, ServesTheKeysDocuments) {
    writeFile(tree() / "updater/keys.json", "current");
    // 64 bytes is the length of one Ed25519 signature, and the 128 below that of two. The
    // unprintable bytes also check that a body arrives unchanged when it is not text.
    writeFile(tree() / "updater/keys.json.sig", std::string(64, '\x01'));
    writeFile(tree() / "updater/keys/12.json", "twelve");
    writeFile(tree() / "updater/keys/12.json.sig", std::string(128, '\x02'));
    // This file and other.json exist, so their 404 shows that the path was refused.
    writeFile(tree() / "updater/keys/x.json", "not a version");
    writeFile(tree() / "updater/other.json", "not served");
    DevService service(tree());
    ASSERT_TRUE(service.start());
    CURLHelper client;
    // %31%32 decodes to 12, whose document exists, yet the encoded spelling is expected to get
    // 404.
    const struct {
        const char* path;
        std::string body;  // empty: 404
    } cases[] = {
        {"/updater/keys.json", "current"},
        {"/updater/keys.json.sig", std::string(64, '\x01')},
        {"/updater/keys/12.json", "twelve"},
        {"/updater/keys/12.json.sig", std::string(128, '\x02')},
        {"/updater/keys/13.json", ""},
        {"/updater/keys/x.json", ""},
        {"/updater/keys/%31%32.json", ""},
        {"/updater/keys/../other.json", ""},
        {"/updater/other.json", ""},
        {"/updater/keys/12.json.sig.bak", ""},
    };
    for (const auto& c : cases) {
        const bool answered = client.requestGET(service.url() + c.path);
        EXPECT_EQ(answered, !c.body.empty()) << c.path;
        EXPECT_EQ(client.lastHttpCode(), c.body.empty() ? 404 : 200) << c.path;
        if (answered) {
            EXPECT_EQ(client.responseBody(), c.body) << c.path;
        }
    }
    // The fault's prefix also covers paths below it. 12.json was answered with 200 in the loop, so
    // the 503 comes from the fault.
    ASSERT_TRUE(service.setFaults({testing_support::Fault("/updater/keys").withStatus(503)}));
    EXPECT_FALSE(client.requestGET(service.url() + "/updater/keys/12.json"));
    EXPECT_EQ(client.lastHttpCode(), 503);
}

TEST_F(DevServiceTest, StopsCleanlyWhileAConnectionHangs) {
    DevService service(tree());
    ASSERT_TRUE(service.start());
    // The prefix "/" matches every path.
    ASSERT_TRUE(service.setFaults({testing_support::Fault("/").hanging()}));
    CURLHelper client;
    EXPECT_FALSE(client.requestDummy(service.url() + "/files/a"));
    // Without this wait, stop() could run before the service has reached the hang, and the test
    // would pass without trying it.
    ASSERT_TRUE(service.waitForOutput("GET /files/a hang"));
    service.stop();
    EXPECT_EQ(service.output().back(), "stopped");
}

}  // namespace
