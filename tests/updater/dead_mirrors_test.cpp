// Mirrors that fail the way real ones do: servers that never answer bound the probe phase,
// not the run (every server is probed at once, so wherever the good one sorts it is chosen
// at the probe deadline); a server that fails its version checks hands over to the next one,
// and the fallback server takes over when none answers.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/log_capture.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"
#include "updater/tasks/server_tasks.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Listening sockets on 127.0.0.1 that never accept: a connection completes in the kernel's
// backlog (or, once that is full, never completes) and no byte ever comes back, not even the
// TLS handshake.
class BlackHoles {
public:
    explicit BlackHoles(int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
                ::listen(fd, 8) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            fds_.push_back(fd);
            ports_.push_back(ntohs(address.sin_port));
        }
    }
    ~BlackHoles() {
        for (int fd : fds_)
            ::close(fd);
    }
    BlackHoles(const BlackHoles&) = delete;
    BlackHoles& operator=(const BlackHoles&) = delete;

    const std::vector<int>& ports() const { return ports_; }

private:
    std::vector<int> fds_;
    std::vector<int> ports_;
};

// When the server was chosen and the file list arrived, as seen by a listener of the run.
class EventTimes : public updater::states::IListenerBase<updater::states::UpdateStateEvents> {
public:
    void onEvent(updater::states::UpdateStateEvents event) override {
        const auto now = Clock::now().time_since_epoch().count();
        if (event == updater::states::UpdateServerSelected)
            selected.store(now);
        if (event == updater::states::UpdateListReceived)
            listReceived.store(now);
    }
    std::atomic<Clock::rep> selected{0};
    std::atomic<Clock::rep> listReceived{0};
};

double secondsBetween(Clock::rep from, Clock::rep to) {
    return std::chrono::duration<double>(Clock::duration(to - from)).count();
}

// One row of the table: which servers the list names, how the mirrors misbehave, what the
// run must end on and how long it may take from its start.
struct MirrorCase {
    const char* name;
    int deadBefore;       // silent listeners named before the good mirror in key order
    bool goodListed;      // the good mirror (the second dev service) is in the list
    bool fallbackIsGood;  // else the fallback is a silent listener as well
    int spellingsOfDead;  // the first silent listener named this many ways (0: once)
    // Faults of the first dev service, a mirror that answers its probes at once.
    std::vector<testing_support::Fault> firstMirrorFaults;
    bool firstMirrorListed;
    const char* expectedLog;    // a line the run must log; empty: none asked for
    double boundAfterDeadline;  // seconds past the probe deadline the file list may take
};

void PrintTo(const MirrorCase& c, std::ostream* out) {
    *out << c.name;
}

class DeadMirrors : public ::testing::TestWithParam<MirrorCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        ASSERT_TRUE(fixture.publish({{"a.txt", {"a"}}}));
    }

    // "https://localhost:<port>": sorts after every "https://127.0.0.1:..." name.
    std::string goodMirror() { return fixture.mirror(1).url(); }
    std::string firstMirror() { return fixture.mirror(0).url(); }

    void writeServerList(const std::vector<std::string>& servers) {
        std::string list;
        for (const std::string& server : servers)
            list += (list.empty() ? "\"" : ", \"") + server + "\"";
        std::ofstream(fixture.tree() / "api/v1/update_servers_list.json")
            << R"({"status": 1, "response": {"servers": [)" << list << "]}}";
    }

    updater::UpdaterSettings settings(const std::string& fallback) {
        updater::UpdaterSettings settings;  // the build's probe deadline
        settings.serviceBaseUrl = fixture.mirror(0).url();
        settings.fallbackServerUrl = fallback;
        return settings;
    }

    ReleaseFixture fixture{2};
    fs::path install = fixture.scratch() / "install";
};

std::string silent(int port) {
    return "https://127.0.0.1:" + std::to_string(port);
}

TEST_P(DeadMirrors, TheRunEndsOnAGoodServerWithinTheDeadline) {
    const MirrorCase& c = GetParam();
    BlackHoles holes(std::max(c.deadBefore, 1) + 1);
    ASSERT_EQ(holes.ports().size(), static_cast<std::size_t>(std::max(c.deadBefore, 1) + 1));
    const int spareHole = holes.ports().back();
    std::vector<std::string> servers;
    for (int i = 0; i < c.deadBefore; ++i)
        servers.push_back(silent(holes.ports()[i]));
    if (c.spellingsOfDead > 0) {
        const std::string port = std::to_string(holes.ports()[0]);
        const std::vector<std::string> spellings = {
            "https://127.0.0.1:" + port + "/", "HTTPS://127.0.0.1:" + port,
            "https://127.0.0.1:" + port + "//", "Https://127.0.0.1:" + port + "/"};
        for (int i = 0; i + 1 < c.spellingsOfDead; ++i)
            servers.push_back(spellings.at(i));
    }
    if (c.firstMirrorListed)
        servers.push_back(firstMirror());
    if (c.goodListed)
        servers.push_back(goodMirror());
    writeServerList(servers);
    ASSERT_TRUE(fixture.mirror(0).setFaults(c.firstMirrorFaults));
    // The good mirror answers its probe slower than the first one, so that one is tried first.
    ASSERT_TRUE(fixture.mirror(1).setFaults({testing_support::Fault("/").delayed(0.3).times(1)}));
    testing_support::clearCapturedLog();

    const std::string fallback = c.fallbackIsGood ? goodMirror() : silent(spareHole);
    RunDriver driver(settings(fallback), install);
    EventTimes times;
    auto& state = driver.updaterApi().updateState;
    state.addListener(&times);
    const Clock::rep started = Clock::now().time_since_epoch().count();
    driver.start();
    const bool ended = driver.waitForEnd(1, std::chrono::seconds(90));
    state.removeListener(&times);
    ASSERT_TRUE(ended);
    EXPECT_EQ(driver.error(), "");
    if (!driver.error().empty()) {
        for (const std::string& line : testing_support::capturedLogLines()) {
            if (line.find("silent") == std::string::npos)
                std::cout << line << '\n';
        }
    }
    EXPECT_EQ(testing_support::readFile(install / "a.txt"), "a");

    // Every silent server was probed and stays unmeasured, however many ways it was named.
    const auto measured = state.getServers();
    for (int i = 0; i < c.deadBefore; ++i)
        EXPECT_EQ(measured.at(silent(holes.ports()[i])), 9999) << i;
    EXPECT_EQ(measured.size(),
              static_cast<std::size_t>(c.deadBefore) + c.firstMirrorListed + c.goodListed);
    if (c.expectedLog[0] != '\0') {
        EXPECT_TRUE(testing_support::logContains(c.expectedLog)) << c.expectedLog;
    }

    const double deadline =
        std::chrono::duration<double>(updater::UpdaterSettings().probeDeadline).count();
    ASSERT_GT(times.listReceived.load(), 0);
    const double toList = secondsBetween(started, times.listReceived);
    std::cout << c.name << ": probe deadline " << deadline << " s; start to choice "
              << secondsBetween(started, times.selected) << " s; start to file list " << toList
              << " s\n";
    EXPECT_LT(toList, deadline + c.boundAfterDeadline);
}

using testing_support::Fault;

const MirrorCase kMirrorCases[] = {
    {"GoodMirrorAfter30Dead", 30, true, false, 0, {}, false, "", 1.0},
    {"GoodMirrorAfter60Dead", 60, true, false, 0, {}, false, "", 1.0},
    {"AllMirrorsDeadGoodFallback",
     60,
     false,
     true,
     0,
     {},
     false,
     "no update server answered its probe: using the fallback server",
     1.0},
    {"OneDeadMirrorUnderFiveSpellings", 1, true, false, 5, {}, false, "", 1.0},
    // Three attempts with their pauses on the first mirror, then the next one installs.
    {"VersionCheckFailsOnTheFastestMirror",
     0,
     true,
     false,
     0,
     {Fault("/updater/").withStatus(500)},
     true,
     "the version check failed on https://localhost:",
     4.0},
    {"ListWithABadSignatureOnTheFastestMirror",
     0,
     true,
     false,
     0,
     {Fault("/updater/check_update.json.sig").corrupted()},
     true,
     "the file list is not signed by a key of this build",
     4.0},
};

INSTANTIATE_TEST_SUITE_P(Table, DeadMirrors, ::testing::ValuesIn(kMirrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window closed while every probe still waits on a silent mirror: the pool's teardown
// interrupts the probe phase, whose threads all end within one probe attempt's limit, and no
// server is chosen afterwards.
TEST(DeadMirrorsTeardown, ClosingDuringTheProbesEndsThemAll) {
    ReleaseFixture fixture{1};
    ASSERT_TRUE(fixture.started());
    ASSERT_TRUE(fixture.publish({{"a.txt", {"a"}}}));
    BlackHoles holes(60);
    std::string list;
    for (int port : holes.ports())
        list += (list.empty() ? "\"" : ", \"") + silent(port) + "\"";
    std::ofstream(fixture.tree() / "api/v1/update_servers_list.json")
        << R"({"status": 1, "response": {"servers": [)" << list << "]}}";

    updater::UpdaterSettings settings;
    settings.serviceBaseUrl = fixture.mirror(0).url();
    settings.fallbackServerUrl = fixture.mirror(0).url();
    // Far off: uninterrupted, each probe would go on through its three attempts (about 7 s).
    settings.probeDeadline = std::chrono::seconds(60);
    auto driver = std::make_unique<RunDriver>(settings, fixture.scratch() / "install");
    EventTimes times;
    driver->updaterApi().updateState.addListener(&times);
    driver->start();
    ASSERT_TRUE(fixture.mirror(0).waitForOutput("GET /api/v1/update_servers_list.json 200"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto closing = Clock::now();
    driver->updaterApi().pool.stop();  // as the window's teardown does
    const double took = std::chrono::duration<double>(Clock::now() - closing).count();
    std::cout << "teardown during the probes took " << took << " s\n";
    EXPECT_EQ(times.selected.load(), 0);
    driver->updaterApi().updateState.removeListener(&times);
    driver.reset();
    // The attempt that runs (at most 2 s) and its pause; generous for a loaded machine.
    EXPECT_LT(took, 5.0);
}

// A list far over the bound is cut to a sample before any probe: not its head in key order.
TEST(DeadMirrorsLongList, ALongListIsCutToASampleThatIsNotTheHeadInKeyOrder) {
    ReleaseFixture fixture{1};
    ASSERT_TRUE(fixture.started());
    ASSERT_TRUE(fixture.publish({{"a.txt", {"a"}}}));
    std::vector<std::string> servers;
    for (int i = 0; i < 10000; ++i) {
        // Nothing listens on port 9: these probes fail at once.
        servers.push_back("https://localhost:9/m" + std::to_string(10000 + i));
    }
    std::string list;
    for (const std::string& server : servers)
        list += (list.empty() ? "\"" : ", \"") + server + "\"";
    std::ofstream(fixture.tree() / "api/v1/update_servers_list.json")
        << R"({"status": 1, "response": {"servers": [)" << list << "]}}";
    testing_support::clearCapturedLog();

    updater::UpdaterSettings settings;
    settings.serviceBaseUrl = fixture.mirror(0).url();
    settings.fallbackServerUrl = fixture.mirror(0).url();
    RunDriver driver(settings, fixture.scratch() / "install");
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), "");
    // None answered: the fallback.
    EXPECT_EQ(driver.updaterApi().updateState.getUpdateServer(), fixture.mirror(0).url());
    std::set<std::string> kept;
    for (const auto& [server, time] : driver.updaterApi().updateState.getServers())
        kept.insert(server);
    EXPECT_EQ(kept.size(), updater::tasks::kMaxProbedServers);
    const std::set<std::string> sorted(servers.begin(), servers.end());
    std::set<std::string> head;
    for (const std::string& server : sorted) {
        if (head.size() < updater::tasks::kMaxProbedServers)
            head.insert(server);
    }
    EXPECT_NE(kept, head);
    EXPECT_GT(*kept.rbegin(), *std::next(sorted.begin(), 5000));
    EXPECT_TRUE(testing_support::logContains(
        "the server list names 10000 servers, probing 64 of them at random"));
}

}  // namespace
