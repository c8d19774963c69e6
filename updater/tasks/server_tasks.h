#pragma once
// Finding the update server: the server list, one timing probe per server, the choice.
//
// Every listed server (up to kMaxProbedServers) is probed at once, each probe on a thread of
// its own (their starts a few milliseconds apart), so the phase ends when the last probe ended or
// when the deadline passed (the build's probe deadline after the list arrived), whichever comes
// first, however many mirrors hang and wherever they sort. No probe attempt or pause runs past the
// deadline.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "updater/tasks/network_base_task.h"

namespace updater::tasks {

using ProbeClock = std::chrono::steady_clock;

// The most servers of one list that are probed (each on a thread of its own); of a longer
// list a random sample is kept (logged), so no mirror is left out for the way it sorts.
inline constexpr std::size_t kMaxProbedServers = 64;

// The distinct servers of a list (compared by their normalised URL, kept in that spelling);
// at most kMaxProbedServers of them, a random sample when there are more.
std::vector<std::string> boundedServerList(const std::vector<std::string>& servers);

// Stores the server list, probes every server and chooses one (SelectBestUpdateServer), or
// the fallback at once when the list is empty. Fails after 3 attempts at the list (or when
// interrupted); its creator then goes on with the fallback server.
//
// Threads: runs on a pool worker, which waits here for the probe threads it started; each
// probe ends by the deadline through its own time limits. interrupt() (any thread) also
// interrupts the probes that run.
class UpdateServersTestTask final : public NetworkBaseTask {
public:
    explicit UpdateServersTestTask(UpdaterApi* api) : NetworkBaseTask(api) {}
    bool execute() override;
    void interrupt() override;

private:
    void probeServers(ProbeClock::time_point deadline);

    std::mutex probesLock_;
    std::vector<TaskBase::Ptr> probes_;  // guarded by probesLock_
};

// Times one server (3 attempts); only a successful probe's time is stored. No attempt starts
// after the deadline and none runs past it: one still running then is given up.
class CheckServerSpeedTask final : public NetworkBaseTask {
public:
    CheckServerSpeedTask(UpdaterApi* api, std::string server, ProbeClock::time_point deadline)
        : NetworkBaseTask(api), server_(std::move(server)), deadline_(deadline) {}
    bool execute() override;

private:
    std::string server_;
    ProbeClock::time_point deadline_;
};

// Picks the fastest server that answered its probe; equal times go to the smaller URL. When
// none answered, the fallback server.
class SelectBestUpdateServer final : public TaskBase, public UpdaterApiChild {
public:
    explicit SelectBestUpdateServer(UpdaterApi* api) : UpdaterApiChild(api) {}
    bool execute() override;
};

}  // namespace updater::tasks
