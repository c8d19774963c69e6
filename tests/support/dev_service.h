#pragma once
// Runs tools/dev-service/serve.py for a test: HTTPS on 127.0.0.1 with the test CA's server
// certificate, faults set at run time, stopped with SIGTERM when the object goes.
//
//   testing_support::DevService service(tree);
//   ASSERT_TRUE(service.start());
//   service.setFaults({testing_support::Fault("/files/").withStatus(500).times(2)});
//   api.requestFile(service.url() + "/files/...", ...);
//
// One thread drives an instance (start, setFaults, stop); a reader thread inside keeps
// the service's output (requestLog) and is joined by stop(). Several instances on different
// ports stand for several mirrors.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// One fault, for the requests whose path starts with prefix (the longest prefix wins):
//   Fault("/files/").withStatus(503).times(2), Fault("/").hanging()
struct Fault {
    explicit Fault(std::string pathPrefix = "/") : prefix(std::move(pathPrefix)) {}

    Fault& withStatus(int code) { return status = code, *this; }
    Fault& times(int requests) { return count = requests, *this; }
    Fault& after(int requests) { return skip = requests, *this; }
    Fault& delayed(double seconds) { return delaySeconds = seconds, *this; }
    Fault& throttled(long bytesPerSecond) { return throttleBytesPerSecond = bytesPerSecond, *this; }
    Fault& truncated(long bytes) { return truncateAfter = bytes, *this; }
    Fault& corrupted() { return corrupt = true, *this; }
    Fault& hanging() { return hang = true, *this; }
    Fault& stalled(long bytes) { return stallAfter = bytes, *this; }
    Fault& endlessBody() { return endless = true, *this; }
    Fault& gzipBomb(long decodedBytes) { return gzipBombBytes = decodedBytes, *this; }
    Fault& ignoringRange() { return ignoreRange = true, *this; }
    Fault& rangeFromStart() { return rangeFromZero = true, *this; }

    std::string prefix;
    std::optional<int> status;          // answer with this HTTP status instead
    int skip = 0;                       // this many requests pass untouched before it applies
    std::optional<int> count;           // the fault ends after this many requests; none: never
    double delaySeconds = 0;            // wait before answering
    long throttleBytesPerSecond = 0;    // send the body this slowly
    std::optional<long> truncateAfter;  // close the connection after this many body bytes
    bool corrupt = false;               // same length, wrong bytes
    bool hang = false;                  // read the request, never answer
    std::optional<long> stallAfter;     // after this many body bytes, silent with the line open
    bool endless = false;               // a body without a length that never ends
    long gzipBombBytes = 0;             // this many zeros, gzip-encoded unasked
    bool ignoreRange = false;           // the whole file (200) when a range is asked
    bool rangeFromZero = false;         // a 206 of the whole file, whatever range is asked
};

struct DevServiceOptions {
    int port = 0;                    // 0: any free port (see DevService::port())
    std::filesystem::path cert;      // default: the test CA's server.pem
    std::filesystem::path key;       // default: the test CA's server.key
    std::filesystem::path scenario;  // optional faults file given at start
    bool plain = false;              // cleartext HTTP instead of HTTPS
};

class DevService {
public:
    // root: the published tree to serve.
    explicit DevService(std::filesystem::path root, DevServiceOptions options = {});
    ~DevService();  // stop()

    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // Starts the service (making the test CA first when it is missing) and waits until it
    // prints "listening on N". False, with the reason on stderr, when it does not come up.
    bool start(std::chrono::seconds timeout = std::chrono::seconds(30));

    // SIGTERM, then waits for the process and the reader thread. Safe to call twice.
    void stop();

    int port() const { return port_; }

    // "https://localhost:<port>", the name the test certificate is issued for
    // ("http://..." for a plain service).
    std::string url() const;

    // Replaces all faults and waits for the service's acknowledgement.
    bool setFaults(const std::vector<Fault>& faults);
    bool clearFaults() { return setFaults({}); }

    // The service's output lines so far ("GET /path?query 200", ...).
    std::vector<std::string> output() const;

    // Waits until the service has reported `bodies` bodies sent for path (its "sent N bytes for
    // PATH" lines, query included) and adds up their bytes; false when they do not come.
    bool waitForBytesSent(const std::string& path, std::size_t bodies, std::uint64_t& bytes,
                          std::chrono::seconds timeout = std::chrono::seconds(30)) const;

    // Waits until an output line contains text.
    bool waitForOutput(const std::string& text,
                       std::chrono::seconds timeout = std::chrono::seconds(30)) const;

    // The test CA's files (made by scripts/make-test-ca).
    static std::filesystem::path testCaFolder();
    // Runs scripts/make-test-ca when the test CA is missing; start() does this itself.
    static bool ensureTestCa();
    static std::filesystem::path testCaCertificate() { return testCaFolder() / "ca.pem"; }

private:
    void readOutput(int fd);
    std::size_t outputCount() const;

    std::filesystem::path root_;
    DevServiceOptions options_;
    int pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
    std::thread reader_;
    mutable std::mutex lock_;  // guards lines_ and ended_
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

// The fault as one JSON object, as the service reads it.
std::string faultJson(const Fault& fault);

}  // namespace testing_support
