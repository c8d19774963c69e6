#pragma once
// Finding the update server: the server list, one timing probe per server, the choice.
//
// The probe phase is bounded: it ends when the last probe ended or when the deadline passed
// (the build's probe deadline after the list arrived), whichever comes first, and the choice
// is made then on the times measured so far. No probe attempt or pause runs past the
// deadline, so mirrors that never answer hold the run no longer than that.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "updater/tasks/network_base_task.h"

namespace updater::tasks {

using ProbeClock = std::chrono::steady_clock;

// The most servers of one list that are probed: the first in key order; the rest are left
// out of the run (logged).
inline constexpr std::size_t kMaxProbedServers = 64;

// Stores the server list and starts the measurements. Fails after 3 attempts (or when
// interrupted); its creator then goes on with the fallback server.
class UpdateServersTestTask final : public NetworkBaseTask {
public:
    explicit UpdateServersTestTask(UpdaterApi* api) : NetworkBaseTask(api) {}
    bool execute() override;
};

// Posts one CheckServerSpeedTask per known server, joined by a ServerProbesJoinTask whose
// success selects the server; with no server, goes on with the fallback at once.
void probeServers(UpdaterApi& api, ProbeClock::time_point deadline);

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

// The end of the probe phase. Every probe runs it once when it ends; it succeeds exactly
// once: on the run of the last probe, or on the first run after the deadline, whichever
// comes first. Runs from several threads at once are safe.
class ServerProbesJoinTask final : public TaskBase {
public:
    ServerProbesJoinTask(std::size_t probes, ProbeClock::time_point deadline)
        : remaining_(probes), deadline_(deadline) {}
    bool execute() override;

private:
    std::atomic<std::size_t> remaining_;
    const ProbeClock::time_point deadline_;
    std::atomic<bool> ended_{false};
};

// Picks the fastest measured server; equal times go to the smaller URL.
class SelectBestUpdateServer final : public TaskBase, public UpdaterApiChild {
public:
    explicit SelectBestUpdateServer(UpdaterApi* api) : UpdaterApiChild(api) {}
    bool execute() override;
};

}  // namespace updater::tasks
