// Mirrors that never answer bound the probe phase, not the run: the server is chosen at the
// probe deadline on the times measured so far.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"
#include "updater/tasks/server_tasks.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Listening sockets on 127.0.0.1 that never accept: a connection completes in the kernel's
// backlog (or, once that is full, never completes) and no byte ever comes back.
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
                ::listen(fd, 1) != 0 ||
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

class DeadMirrors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        ASSERT_TRUE(fixture.publish({{"a.txt", {"a"}}}));
    }

    // The answering mirror under a name that sorts before "https://localhost:...", so its
    // probe is queued first and can be measured before the deadline.
    std::string liveMirror() {
        return "https://127.0.0.1:" + std::to_string(fixture.mirror(0).port());
    }

    void writeServerList(const std::vector<std::string>& servers) {
        std::string list;
        for (const std::string& server : servers)
            list += (list.empty() ? "\"" : ", \"") + server + "\"";
        std::ofstream(fixture.tree() / "api/v1/update_servers_list.json")
            << R"({"status": 1, "response": {"servers": [)" << list << "]}}";
    }

    updater::UpdaterSettings settings() {
        updater::UpdaterSettings settings;  // the build's probe deadline
        settings.serviceBaseUrl = fixture.mirror(0).url();
        settings.fallbackServerUrl = fixture.mirror(0).url();
        return settings;
    }

    ReleaseFixture fixture{1};
    fs::path install = fixture.scratch() / "install";
};

// 60 mirrors that accept no connection: without a deadline each takes three probes of two
// seconds one after another on the two workers (minutes). The choice comes at the deadline,
// the one measured mirror wins and the run ends up to date.
TEST_F(DeadMirrors, ChoiceComesAtTheDeadlineWithTheTimesMeasuredSoFar) {
    BlackHoles holes(60);
    ASSERT_EQ(holes.ports().size(), 60u);
    std::vector<std::string> servers = {liveMirror()};
    for (int port : holes.ports())
        servers.push_back("https://localhost:" + std::to_string(port));
    writeServerList(servers);

    RunDriver driver(settings(), install);
    EventTimes times;
    auto& state = driver.updaterApi().updateState;
    state.addListener(&times);
    const Clock::rep started = Clock::now().time_since_epoch().count();
    driver.start();
    const bool ended = driver.waitForEnd(1, std::chrono::seconds(90));
    state.removeListener(&times);
    ASSERT_TRUE(ended);
    EXPECT_EQ(driver.error(), "");
    EXPECT_EQ(state.getUpdateServer(), liveMirror());
    const auto measured = state.getServers();
    EXPECT_EQ(measured.size(), 61u);
    for (int port : holes.ports())
        EXPECT_EQ(measured.at("https://localhost:" + std::to_string(port)), 9999);

    const double deadline =
        std::chrono::duration<double>(updater::UpdaterSettings().probeDeadline).count();
    const double toChoice = secondsBetween(started, times.selected);
    const double toList = secondsBetween(started, times.listReceived);
    std::cout << "deadline " << deadline << " s; start to choice " << toChoice
              << " s; start to file list " << toList << " s\n";
    ASSERT_GT(times.selected.load(), 0);
    EXPECT_LE(times.selected.load(), times.listReceived.load());
    // Generous for a loaded machine; without the deadline the choice took minutes.
    EXPECT_LT(toChoice, deadline + 5);
}

// A list of more than 64 servers is cut to its first 64 in key order before any probe.
TEST_F(DeadMirrors, LongListsAreCutToTheFirst64InKeyOrder) {
    std::vector<std::string> servers;
    for (int i = 0; i < 100; ++i) {
        // Nothing listens on port 9: these probes fail at once. Listed in reverse key order.
        const std::string number = std::to_string(1000 - i);
        servers.push_back("https://localhost:9/m" + number);
    }
    servers.push_back(servers.front());  // a name given twice counts once
    servers.push_back(liveMirror());     // sorts first
    writeServerList(servers);
    testing_support::clearCapturedLog();

    RunDriver driver(settings(), install);
    driver.start();
    ASSERT_TRUE(driver.waitForEnd());
    EXPECT_EQ(driver.error(), "");
    EXPECT_EQ(driver.updaterApi().updateState.getUpdateServer(), liveMirror());
    const std::set<std::string> sorted(servers.begin(), servers.end());
    std::set<std::string> firstInKeyOrder;
    for (const std::string& server : sorted) {
        if (firstInKeyOrder.size() < updater::tasks::kMaxProbedServers)
            firstInKeyOrder.insert(server);
    }
    std::set<std::string> kept;
    for (const auto& [server, time] : driver.updaterApi().updateState.getServers())
        kept.insert(server);
    EXPECT_EQ(kept, firstInKeyOrder);
    EXPECT_TRUE(
        testing_support::logContains("the server list names 101 servers, probing the first 64"));
}

}  // namespace
