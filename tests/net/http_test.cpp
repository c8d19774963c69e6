// The HTTP client and the update service API against the dev service over real HTTPS.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/curl_handle_pool.h"
#include "net/curl_listener_relay.h"
#include "net/md5.h"
#include "net/ssl_context_callback.h"
#include "net/updater_api_json.h"
#include "tests/support/counting_listener.h"
#include "tests/support/dev_service.h"
#include "tests/support/file_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::clearCapturedLog;
using testing_support::CountingListener;
using testing_support::DevService;
using testing_support::Fault;
using testing_support::logContains;
using testing_support::readFile;
using testing_support::writeFile;

// Sets libcurl up once for the whole program. GoogleTest runs SetUp before the first test and
// TearDown after the last, so no request or extra thread is active around either.
class CurlEnvironment : public testing::Environment {
public:
    void SetUp() override { curl_global_init(CURL_GLOBAL_DEFAULT); }
    void TearDown() override { curl_global_cleanup(); }
};
// Registered while globals are initialised, which is before the tests run. GoogleTest takes
// ownership of the environment and deletes it; the pointer itself is never read.
[[maybe_unused]] testing::Environment* const kCurl =
    testing::AddGlobalTestEnvironment(new CurlEnvironment);

// Returns the path so that the file can be created and resized in one expression; resize_file
// needs a file that exists.
fs::path writeEmpty(const fs::path& path) {
    writeFile(path, "");
    return path;
}

// One service for the suite, serving a small tree; each test starts without faults.
class HttpTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        tree_ = std::make_unique<testing_support::TempFolder>();
        const fs::path root = tree_->path();
        writeFile(
            root / "api/v1/update_servers_list.json",
            R"({"status":1,"response":{"servers":["https://a.example","https://b.example:8443"]}})");
        writeFile(root / "updater/check_update/player-win/my%20branch.json",
                  R"({"status":1,"response":{"update_required":false,"files":[)"
                  R"({"filename":"bin/a.dll","md5":"x","should_be_removed":false}]}})");
        std::string json = R"({"status":1,"response":{"padding":")" + std::string(20000, 'a') +
                           R"(","files":[]}})";
        writeFile(root / "updater/check_update/player-win/release.json", json);
        // Beyond what an answer may take in memory; sparse, so it costs no disk.
        fs::resize_file(writeEmpty(root / "updater/check_update/player-win/huge.json"),
                        65 * 1024 * 1024);
        kBlob = testing_support::randomBytes(300 * 1024, 42);
        writeFile(root / "files/ab/blob", kBlob);
        service_ = std::make_unique<DevService>(root);
        ASSERT_TRUE(service_->start());
    }
    static void TearDownTestSuite() {
        service_.reset();
        tree_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(service_->clearFaults());
        clearCapturedLog();
    }

    // Being static, it can be called from lambdas that capture nothing.
    static std::string url(const std::string& path) { return service_->url() + path; }

    static inline std::unique_ptr<testing_support::TempFolder> tree_;
    static inline std::unique_ptr<DevService> service_;
    static inline std::string kBlob;
};

TEST_F(HttpTest, NotFoundIsLoggedWithoutTheQuery) {
    CURLHelper client;
    EXPECT_FALSE(client.requestGET(url("/files/missing?token=secret")));
    EXPECT_EQ(client.lastHttpCode(), 404);
    // The logged address has to stop at the path; the query, which may carry a token, must not
    // show up anywhere in the log.
    EXPECT_TRUE(logContains("curl failed GET http: 404 " + url("/files/missing")));
    EXPECT_FALSE(logContains("secret"));
}

TEST_F(HttpTest, StatusFaultFailsThenClears) {
    // The fault is used up by the first request, so the second on the same client gets the real
    // file. Its body must then hold that answer alone, with nothing left from the failed one.
    ASSERT_TRUE(service_->setFaults({Fault("/files/").withStatus(503).times(1)}));
    CURLHelper client;
    EXPECT_FALSE(client.requestGET(url("/files/ab/blob")));
    EXPECT_EQ(client.lastHttpCode(), 503);
    EXPECT_TRUE(client.requestGET(url("/files/ab/blob")));
    EXPECT_EQ(client.responseBody(), kBlob);
}

TEST_F(HttpTest, GzipAnswerArrivesDecoded) {
    CURLHelper client;
    ASSERT_TRUE(client.requestGET(
        url("/updater/check_update.json?product=player-win&version=1&branch=release")));
    EXPECT_EQ(client.responseBody().size(),
              readFile(tree_->path() / "updater/check_update/player-win/release.json").size());
    // The client only sees decoded bytes, so the proof that the answer travelled compressed is in
    // the service's own output, which is waited for because another process writes it.
    EXPECT_TRUE(service_->waitForOutput("branch=release 200 gzip"));
}

TEST_F(HttpTest, ListenerHearsEveryByte) {
    CURLHelper client;
    CountingListener listener;
    client.setListener(&listener);
    ASSERT_TRUE(client.requestGET(url("/files/ab/blob")));
    EXPECT_EQ(listener.bytes, kBlob.size());
    EXPECT_GT(listener.chunks, 1);
}

// Clients that share a handle pool take a handle per request and give it back after: the
// next client gets the same handle (with its connection) and only its own callbacks.
TEST_F(HttpTest, PooledHandlesServeClientAfterClient) {
    auto pool = std::make_shared<net::CurlHandlePool>(1);
    CountingListener first;
    CountingListener second;
    {
        CURLHelper client;
        client.useHandlesFrom(pool);
        client.setListener(&first);
        ASSERT_TRUE(client.requestGET(url("/files/ab/blob")));
        EXPECT_EQ(pool->idleCount(), 1u);  // back in the pool before the client is gone
    }
    CURLHelper client;
    client.useHandlesFrom(pool);
    EXPECT_FALSE(client.requestGET(url("/files/missing")));
    EXPECT_EQ(client.lastHttpCode(), 404);
    client.setListener(&second);
    ASSERT_TRUE(client.requestGET(url("/files/ab/blob")));
    EXPECT_EQ(client.responseBody(), kBlob);
    EXPECT_EQ(first.bytes, kBlob.size());
    EXPECT_EQ(second.bytes, kBlob.size());

    // Beyond its size the pool cleans handles up instead of keeping them.
    net::CurlEasyHandle extra = pool->take();
    net::CurlEasyHandle another = pool->take();
    ASSERT_TRUE(extra && another);
    pool->giveBack(std::move(extra));
    pool->giveBack(std::move(another));
    EXPECT_EQ(pool->idleCount(), 1u);
}

// The transfer holds the relay; the listener behind it leaves while chunks still arrive and
// hears none after detach() returned.
TEST_F(HttpTest, RelayForwardsUntilItsListenerDetaches) {
    ASSERT_TRUE(service_->setFaults({Fault("/files/").throttled(100000)}));
    CURLHelper client;
    auto listener = std::make_unique<CountingListener>();
    auto relay = std::make_shared<CURLListenerRelay>(*listener);
    client.setListener(relay.get());
    std::size_t heard = 0;
    std::thread leaver([&] {
        while (listener->bytes == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        relay->detach();
        heard = listener->bytes;
        listener.reset();  // a freed listener would be written to by the next chunk
    });
    EXPECT_TRUE(client.requestGET(url("/files/ab/blob")));
    leaver.join();
    EXPECT_GT(heard, 0u);
    EXPECT_LT(heard, kBlob.size());
}

TEST_F(HttpTest, InterruptEndsAThrottledTransfer) {
    ASSERT_TRUE(service_->setFaults({Fault("/files/").throttled(20000)}));
    CURLHelper client;
    CountingListener listener;
    client.setListener(&listener);
    std::thread interrupter([&] {
        while (listener.bytes == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client.interrupt();
    });
    EXPECT_FALSE(client.requestGET(url("/files/ab/blob")));
    interrupter.join();
    EXPECT_LT(listener.bytes, kBlob.size());
    EXPECT_TRUE(logContains(" curl inperrupt!"));
    // Whichever callback sees the flag first ends it: the progress hook or the write.
    EXPECT_TRUE(client.lastResult() == CURLE_ABORTED_BY_CALLBACK ||
                client.lastResult() == CURLE_WRITE_ERROR)
        << client.lastResult();

    // The interrupt sticks: a retry after it does not start another transfer.
    ASSERT_TRUE(service_->clearFaults());
    EXPECT_FALSE(client.requestGET(url("/files/ab/blob")));
    EXPECT_EQ(client.lastResult(), CURLE_ABORTED_BY_CALLBACK);
}

// An interrupt that lands before a request (between two attempts of a task, or before its
// first) is not lost: every kind of request fails at once and nothing reaches the service.
TEST_F(HttpTest, InterruptBeforeARequestIsKept) {
    testing_support::TempFolder folder;
    const std::vector<std::pair<const char*, std::function<bool(UpdaterAPIJson&)>>> requests = {
        {"in memory", [](UpdaterAPIJson& c) { return c.http().requestGET(url("/files/ab/blob")); }},
        {"probe", [](UpdaterAPIJson& c) { return c.http().requestDummy(url("/")); }},
        {"streaming", [&](UpdaterAPIJson& c) {
             std::string md5;
             return c.requestFile(url("/files/ab/blob"), folder.path() / "x.download", md5);
         }}};
    const std::size_t before = service_->output().size();
    for (const auto& [name, request] : requests) {
        UpdaterAPIJson client(service_->url());
        client.interrupt();
        EXPECT_FALSE(request(client)) << name;
        EXPECT_EQ(client.lastResult(), CURLE_ABORTED_BY_CALLBACK) << name;
    }
    EXPECT_EQ(service_->output().size(), before);
}

TEST_F(HttpTest, ProbeOfASilentServerGivesUpAfterTwoSeconds) {
    ASSERT_TRUE(service_->setFaults({Fault("/").hanging()}));
    UpdaterAPIJson client(service_->url());
    client.http().setTimeout(60);
    std::int64_t milliseconds = -1;
    EXPECT_FALSE(client.measureServer(url("/"), milliseconds));
    EXPECT_EQ(client.lastResult(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_GE(milliseconds, 1500);
    EXPECT_LT(milliseconds, 15000);  // the 2-second limit, not the handle's 60 seconds
}

TEST_F(HttpTest, ProbeOfAnAnsweringServer) {
    UpdaterAPIJson client(service_->url());
    // Starts below any real duration, so a value of 0 or more shows that the probe has set it.
    std::int64_t milliseconds = -1;
    EXPECT_TRUE(client.measureServer(url("/api/v1/update_servers_list.json"), milliseconds));
    EXPECT_GE(milliseconds, 0);
    // An answer is not enough: an error status makes the probe fail as well.
    ASSERT_TRUE(service_->setFaults({Fault("/api/").withStatus(500)}));
    EXPECT_FALSE(client.measureServer(url("/api/v1/update_servers_list.json"), milliseconds));
    EXPECT_FALSE(logContains("curl failed GET http"));  // the probe does not log statuses
}

TEST_F(HttpTest, OnlyHttpsIsAccepted) {
    CURLHelper client;
    // Refused for its scheme, whether or not such a file exists.
    EXPECT_FALSE(client.requestGET("file:///etc/hostname"));
    EXPECT_EQ(client.lastResult(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(logContains("curl_easy_perform() failed: "));

    // A cleartext mirror serving the same tree is refused like an unreachable one.
    testing_support::DevServiceOptions options;
    options.plain = true;
    DevService plain(tree_->path(), options);
    ASSERT_TRUE(plain.start());
    // Makes sure that the service really speaks cleartext; with an https address the refusals
    // below would mean nothing.
    ASSERT_EQ(plain.url().rfind("http://", 0), 0u);
    UpdaterAPIJson api(plain.url());
    std::vector<std::string> servers;
    // The refusal of the file address is already in the log; from here on only lines about the
    // cleartext service count.
    clearCapturedLog();
    EXPECT_FALSE(api.requestGetUpdateServersList(servers));
    EXPECT_EQ(api.lastResult(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(logContains("refused a URL that is not https: " + plain.url()));
    testing_support::TempFolder folder;
    std::string md5;
    EXPECT_FALSE(api.requestFile(plain.url() + "/files/ab/blob", folder.path() / "x", md5));
    // The refusal comes without leaving even an empty target file behind.
    EXPECT_FALSE(fs::exists(folder.path() / "x"));
    std::int64_t milliseconds = 0;
    EXPECT_FALSE(api.measureServer(plain.url(), milliseconds));
    // No request line in the service's output means that the address was refused before anything
    // was asked, not after an answer came in.
    for (const std::string& line : plain.output())
        EXPECT_EQ(line.find("GET "), std::string::npos) << line;
}

TEST_F(HttpTest, ServerListFromTheService) {
    UpdaterAPIJson client(service_->url());
    std::vector<std::string> servers;
    ASSERT_TRUE(client.requestGetUpdateServersList(servers));
    EXPECT_EQ(servers, (std::vector<std::string>{"https://a.example", "https://b.example:8443"}));

    // The same client must report a later failure and not fall back on the list it has already
    // read.
    ASSERT_TRUE(service_->setFaults({Fault("/api/").withStatus(500)}));
    servers.clear();
    EXPECT_FALSE(client.requestGetUpdateServersList(servers));
    // Two lines are expected for one failure: the HTTP status, and the outcome of the call.
    EXPECT_TRUE(logContains("curl failed GET http: 500"));
    EXPECT_TRUE(logContains("]: failed"));
}

TEST_F(HttpTest, VersionCheckSendsEscapedParametersInOrder) {
    // Built without an address: the server is passed with the call instead.
    UpdaterAPIJson client;
    updater::UpdateList list;
    ASSERT_TRUE(client.requestCheckVersionGetUpdateList(service_->url(), "player-win",
                                                        "0.2.8-250-gba1019320", "my branch", list));
    // Matched as one string, so it fixes the order product, version, branch as well as the space
    // sent as %20. The 200 shows that the escaped name led to the file in the tree.
    EXPECT_TRUE(service_->waitForOutput(
        "GET /updater/check_update.json?product=player-win&version=0.2.8-250-gba1019320&"
        "branch=my%20branch 200"));
    EXPECT_FALSE(list.updateRequired);
    // Has to hold before the first element is read.
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files[0].filename, "bin/a.dll");
    EXPECT_FALSE(list.files[0].shouldBeRemoved);
}

TEST_F(HttpTest, OversizedAnswerIsRefusedWhileArriving) {
    UpdaterAPIJson client;
    updater::UpdateList list;
    EXPECT_FALSE(
        client.requestCheckVersionGetUpdateList(service_->url(), "player-win", "1", "huge", list));
    // Refused on its announced length, or else while it arrives.
    EXPECT_TRUE(client.lastResult() == CURLE_FILESIZE_EXCEEDED ||
                client.lastResult() == CURLE_WRITE_ERROR)
        << client.lastResult();
    // The file has 65 MiB, one more than may be held in memory. Whichever way it was refused, the
    // kept part must not exceed 64 MiB.
    EXPECT_LE(client.responseBody().size(), 64u * 1024 * 1024);
}

TEST_F(HttpTest, DelayedAnswerIsWaitedFor) {
    ASSERT_TRUE(service_->setFaults({Fault("/api/").delayed(0.3)}));
    UpdaterAPIJson client(service_->url());
    std::vector<std::string> servers;
    // A steady clock, so that a change of the system time cannot distort the measured wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.requestGetUpdateServersList(servers));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(HttpTest, StreamingDownloadWritesFileAndDigest) {
    testing_support::TempFolder folder;
    const fs::path target = folder.path() / "x.download";
    UpdaterAPIJson client(service_->url());
    CountingListener listener;
    client.setListener(&listener);
    std::string md5;
    ASSERT_TRUE(client.requestFile(url("/files/ab/blob"), target, md5));
    EXPECT_EQ(md5, net::md5Hex(kBlob));
    EXPECT_EQ(readFile(target), kBlob);
    EXPECT_EQ(listener.bytes, kBlob.size());
    EXPECT_TRUE(client.responseBody().empty());  // nothing kept in memory
}

TEST_F(HttpTest, StreamingDownloadFaults) {
    testing_support::TempFolder folder;
    const fs::path target = folder.path() / "x.download";
    UpdaterAPIJson client(service_->url());
    std::string md5;

    // Wrong content arrives complete: the digest tells.
    ASSERT_TRUE(service_->setFaults({Fault("/files/").corrupted()}));
    // The call succeeds because it is given no expected digest. It reports the one it computed,
    // and comparing it is up to the caller.
    ASSERT_TRUE(client.requestFile(url("/files/ab/blob"), target, md5));
    EXPECT_NE(md5, net::md5Hex(kBlob));
    EXPECT_EQ(fs::file_size(target), kBlob.size());

    // A body cut short fails and leaves no partial file.
    ASSERT_TRUE(service_->setFaults({Fault("/files/").truncated(1000)}));
    EXPECT_FALSE(client.requestFile(url("/files/ab/blob"), target, md5));
    EXPECT_FALSE(fs::exists(target));

    ASSERT_TRUE(service_->setFaults({Fault("/files/").withStatus(500)}));
    EXPECT_FALSE(client.requestFile(url("/files/ab/blob"), target, md5));
    EXPECT_FALSE(fs::exists(target));

    ASSERT_TRUE(service_->clearFaults());
    clearCapturedLog();
    // The parent folders do not exist and are not created by the call. Faults are cleared first,
    // so that opening the file is the only thing that can fail.
    EXPECT_FALSE(client.requestFile(url("/files/ab/blob"), folder.path() / "no/such/dir", md5));
    EXPECT_TRUE(logContains("Failed to open file "));
}

// What a hostile server sends instead of a file ends the attempt early, leaves no file and
// takes little disk: an endless body, a body longer than the list says, a gzip bomb sent
// although no encoding was asked for, and a drip below 1000 bytes per second.
TEST_F(HttpTest, DownloadsAreBoundedInSizeEncodingAndSpeed) {
    testing_support::TempFolder folder;
    const fs::path target = folder.path() / "x.download";
    UpdaterAPIJson client(service_->url());
    CountingListener listener;
    client.setListener(&listener);
    std::string md5;

    ASSERT_TRUE(service_->setFaults({Fault("/files/").endlessBody()}));
    EXPECT_FALSE(client.requestFile(url("/files/ab/blob"), target, md5, 200000));
    EXPECT_EQ(client.lastResult(), CURLE_WRITE_ERROR);
    EXPECT_LE(listener.bytes, 200000u);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(logContains("refused a body longer than 200000 bytes"));

    ASSERT_TRUE(service_->clearFaults());
    EXPECT_FALSE(client.requestFile(url("/files/ab/blob"), target, md5, kBlob.size() - 1));
    EXPECT_FALSE(fs::exists(target));
    const std::size_t linesBefore = service_->output().size();
    ASSERT_TRUE(client.requestFile(url("/files/ab/blob"), target, md5, kBlob.size()));
    EXPECT_EQ(md5, net::md5Hex(kBlob));
    // Files are asked for as they are: the service compresses only when asked.
    ASSERT_TRUE(service_->waitForOutput("GET /files/ab/blob 200"));
    const std::vector<std::string> lines = service_->output();
    for (std::size_t i = linesBefore; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find("gzip"), std::string::npos) << lines[i];

    listener.bytes = 0;
    clearCapturedLog();
    ASSERT_TRUE(service_->setFaults({Fault("/files/").gzipBomb(512L << 20)}));
    EXPECT_FALSE(client.requestFile(url("/files/ab/blob"), target, md5));
    EXPECT_LT(listener.bytes, 1u << 20);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(logContains("refused a body with an encoding that was not asked for: gzip"));

    // The build's low-speed time (the test build's is short) ends a one-byte-per-second drip.
    ASSERT_TRUE(service_->setFaults({Fault("/files/").throttled(1)}));
    EXPECT_FALSE(client.requestFile(url("/files/ab/blob"), target, md5));
    EXPECT_EQ(client.lastResult(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_FALSE(fs::exists(target));
}

// A listening socket on 127.0.0.1 whose connections complete in the kernel and then hear
// nothing: no TLS handshake, no answer.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A file request may take 900 s in all, but a server that goes quiet costs a bounded time:
// one that stops sending in the middle of the body is cut by the low-speed limit, and one
// that takes the connection and never answers the TLS handshake by the connect limit.
TEST_F(HttpTest, SilentFileServersAreCutInBoundedTime) {
    testing_support::TempFolder folder;
    const fs::path target = folder.path() / "x.download";
    UpdaterAPIJson client(service_->url());
    std::string md5;

    ASSERT_TRUE(service_->setFaults({Fault("/files/").stalled(100 * 1024)}));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.requestFile(url("/files/ab/blob"), target, md5, kBlob.size()));
    const double stalled = secondsSince(start);
    EXPECT_EQ(client.lastResult(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_TRUE(service_->waitForOutput("stalled after 102400 bytes for /files/ab/blob"));
    EXPECT_FALSE(fs::exists(target));

    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.requestFile("https://localhost:" + std::to_string(silent.port()) + "/f",
                                    target, md5));
    const double handshake = secondsSince(start);
    EXPECT_EQ(client.lastResult(), CURLE_OPERATION_TIMEDOUT);

    std::cout << "silent mid-body cut after " << stalled << " s; silent handshake after "
              << handshake << " s\n";
    // Limits to catch a hang, not speed goals: the low-speed time (5 s in the test build) plus
    // the few seconds libcurl's speed average takes to fall, and the 10-second connect limit.
    EXPECT_LT(stalled, 30.0);
    EXPECT_LT(handshake, 30.0);
}

// A server whose certificate comes from an authority nobody trusts is refused.
TEST(TlsTest, UntrustedCertificateIsRefused) {
    testing_support::TempFolder folder;
    const fs::path dir = folder.path();
    // A self-signed certificate that names both localhost and 127.0.0.1. The host name and the
    // dates are in order, so the missing trust is the only reason left to refuse it.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
        "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
        (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' 2>/dev/null";
    // Needs the openssl command on the machine; without a key and certificate the test stops here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    writeFile(dir / "tree/api/v1/update_servers_list.json", R"({"status":1})");
    testing_support::DevServiceOptions options;
    options.cert = dir / "cert.pem";
    options.key = dir / "key.pem";
    DevService untrusted(dir / "tree", options);
    ASSERT_TRUE(untrusted.start());

    clearCapturedLog();
    CURLHelper client;
    EXPECT_FALSE(client.requestGET(untrusted.url() + "/api/v1/update_servers_list.json"));
    // The exact code matters: a service that was not reachable would fail the request too, but
    // with another result.
    EXPECT_EQ(client.lastResult(), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_TRUE(logContains("curl_easy_perform() failed: "));
}

// Every TLS context gets the four built-in authorities, in order, and the build's extra one.
TEST(TlsTest, ContextCallbackAddsTheAuthorities) {
    // The build's extra authority is the test one, so it has to exist before the callback loads
    // it.
    ASSERT_TRUE(DevService::ensureTestCa());
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                              SSL_CTX_free);
    ASSERT_TRUE(context);
    // Called directly, the way libcurl would for a new connection, but without a handle or user
    // data: the callback has to work from the context alone.
    EXPECT_EQ(SslContextCallback(nullptr, context.get(), nullptr), CURLE_OK);
    // The list still belongs to the context's store and must not be freed here.
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context.get()));
    std::vector<std::string> names;
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        // A store can also hold revocation lists, for which this returns null; they are skipped.
        X509* certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        if (!certificate)
            continue;
        // OpenSSL cuts a longer name to fit and terminates it, so the buffer can be used as a
        // string.
        char name[256];
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name,
                                  sizeof name);
        names.emplace_back(name);
    }
    // Each name is looked up by itself, so further certificates in the store do not disturb the
    // test.
    for (const char* expected :
         {"DigiCert Global Root CA", "DigiCert High Assurance EV Root CA",
          "Baltimore CyberTrust Root", "DigiCert SHA2 Secure Server CA", "Brumewell Test CA"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

}  // namespace
