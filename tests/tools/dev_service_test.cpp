// The dev service's own promises: scenario faults, the tree boundary and a clean stop.

#include "tests/support/dev_service.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "net/curl_helper.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DevService;

using testing_support::writeFile;

class DevServiceTest : public testing::Test {
protected:
    void SetUp() override {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        writeFile(tree() / "files/a", "content");
        writeFile(tree() / "api/v1/update_servers_list.json", "{}");
        writeFile(tree() / "secret.txt", "not served");
        writeFile(folder_.path() / "outside.txt", "not served");
    }
    void TearDown() override { curl_global_cleanup(); }
    fs::path tree() const { return folder_.path() / "tree"; }

    testing_support::TempFolder folder_;
};

TEST_F(DevServiceTest, ScenarioFaultsCountDown) {
    const fs::path scenario = folder_.path() / "scenario.json";
    writeFile(scenario, R"({"faults": [{"prefix": "/files/", "status": 500, "count": 2}]})");
    testing_support::DevServiceOptions options;
    options.scenario = scenario;
    DevService service(tree(), options);
    ASSERT_TRUE(service.start());
    CURLHelper client;
    EXPECT_FALSE(client.requestGET(service.url() + "/files/a"));
    EXPECT_FALSE(client.requestGET(service.url() + "/files/a"));
    EXPECT_EQ(client.lastHttpCode(), 500);
    ASSERT_TRUE(client.requestGET(service.url() + "/files/a"));
    EXPECT_EQ(client.responseBody(), "content");
    // Other prefixes were never affected.
    EXPECT_TRUE(client.requestGET(service.url() + "/api/v1/update_servers_list.json"));
}

// "bytes=N-" ranges of the tree's files, the faults that answer them wrongly, and the body
// bytes of every answer in the log.
TEST_F(DevServiceTest, AnswersRangesAndLogsTheBytesSent) {
    DevService service(tree());
    ASSERT_TRUE(service.start());
    using testing_support::Fault;
    const struct {
        const char* name;
        std::uint64_t from;
        std::optional<Fault> fault;
        long code;
        const char* body;
    } cases[] = {
        {"the rest", 3, std::nullopt, 206, "tent"},
        {"the last byte", 6, std::nullopt, 206, "t"},
        {"past the end", 7, std::nullopt, 416, ""},
        {"ignored", 3, Fault("/files/").ignoringRange(), 200, "content"},
        {"from the start", 3, Fault("/files/").rangeFromStart(), 206, "content"},
        {"cut", 1, Fault("/files/").truncated(2), 0, "on"},  // no status for a broken transfer
    };
    std::uint64_t expectedSent = 0;
    std::size_t bodies = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(c.fault ? service.setFaults({*c.fault}) : service.clearFaults());
        CURLHelper client;
        client.setAcceptEncoding(false);  // the log counts bytes on the wire
        client.setRangeFrom(c.from);
        client.requestGET(service.url() + "/files/a");
        EXPECT_EQ(client.lastHttpCode(), c.code) << c.name;
        EXPECT_EQ(client.responseBody(), c.body) << c.name;
        expectedSent += std::string(c.body).size();
        bodies += c.code != 416;
    }
    std::uint64_t sent = 0;
    EXPECT_TRUE(service.waitForBytesSent("/files/a", bodies, sent));
    EXPECT_EQ(sent, expectedSent);
}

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

TEST_F(DevServiceTest, StopsCleanlyWhileAConnectionHangs) {
    DevService service(tree());
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(service.setFaults({testing_support::Fault("/").hanging()}));
    CURLHelper client;
    EXPECT_FALSE(client.requestDummy(service.url() + "/files/a"));
    ASSERT_TRUE(service.waitForOutput("GET /files/a hang"));
    service.stop();
    EXPECT_EQ(service.output().back(), "stopped");
}

}  // namespace
