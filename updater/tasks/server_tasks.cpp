#include "updater/tasks/server_tasks.h"

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "app/log.h"
#include "updater/tasks/file_functions.h"
#include "updater/tasks/server_order.h"
#include "updater/tasks/server_url.h"

namespace updater::tasks {
namespace {

constexpr int kAttempts = 3;

// Between the starts of two probes: longer than loading the certificate store once takes.
constexpr std::chrono::milliseconds kProbeStartSpacing{15};

}  // namespace

std::vector<std::string> boundedServerList(const std::vector<std::string>& servers) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const std::string& server : servers) {
        std::string normalized = normalizedServerUrl(server);
        if (seen.insert(normalized).second)
            kept.push_back(std::move(normalized));
    }
    if (kept.size() > kMaxProbedServers) {
        LOG_WARNING << "the server list names " << kept.size() << " servers, probing "
                    << kMaxProbedServers << " of them at random";
        // Seeded from the run's generator: which mirrors are kept depends neither on the
        // order of the list nor on how their names sort.
        std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(threadSafeRand()));
        std::shuffle(kept.begin(), kept.end(), generator);
        kept.resize(kMaxProbedServers);
    }
    return kept;
}

bool UpdateServersTestTask::execute() {
    std::vector<std::string> servers;
    return retry(kAttempts, true, [&] {
        if (!client.requestGetUpdateServersList(servers))
            return false;
        const ProbeClock::time_point deadline = ProbeClock::now() + api->settings().probeDeadline;
        api->updateState.setServers(boundedServerList(servers));
        probeServers(deadline);
        return true;
    });
}

void UpdateServersTestTask::interrupt() {
    NetworkBaseTask::interrupt();
    const std::lock_guard<std::mutex> guard(probesLock_);
    for (const TaskBase::Ptr& probe : probes_)
        probe->interrupt();
}

void UpdateServersTestTask::probeServers(ProbeClock::time_point deadline) {
    const auto servers = api->updateState.getServers();
    if (servers.empty()) {
        // Nothing to measure: go on with the fallback.
        api->updateState.setUpdateServer(api->settings().fallbackServerUrl);
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(probesLock_);
        for (const auto& [url, time] : servers)
            probes_.push_back(api->factory.makeCheckServerSpeedTask(url, deadline));
        // An interrupt that came before the probes existed still reaches them.
        if (interrupted) {
            for (const TaskBase::Ptr& probe : probes_)
                probe->interrupt();
        }
    }
    // All at once: two workers probing one server after another let a few dead mirrors
    // use up the deadline before the live one was tried. The starts are a few milliseconds
    // apart, in random order: each connection that a server takes loads the certificate
    // store, and sixty loads at the same moment contend inside the TLS library (13.8 s of CPU
    // against 0.8 s one after another), starving the probe that would have answered.
    std::vector<TaskBase::Ptr> order = probes_;
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(threadSafeRand()));
    std::shuffle(order.begin(), order.end(), generator);
    std::vector<std::thread> threads;
    threads.reserve(order.size());
    for (const TaskBase::Ptr& probe : order) {
        if (!threads.empty())
            std::this_thread::sleep_for(kProbeStartSpacing);
        if (interrupted)
            break;
        try {
            threads.emplace_back([probe] { probe->Execute(nullptr); });
        } catch (const std::system_error& error) {
            // The server stays unmeasured; the others still run.
            LOG_ERROR << "could not start a server probe: " << error.what();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    if (interrupted)
        return;  // the run is over: nothing is chosen
    api->factory.makeSelectBestUpdateServer()->Execute(nullptr);
}

bool CheckServerSpeedTask::execute() {
    std::int64_t milliseconds = states::UpdateState::kUnmeasured;
    for (int attempt = 0; attempt < kAttempts && !interrupted; ++attempt) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - ProbeClock::now());
        if (left.count() <= 0)
            break;
        if (client.measureServer(server_, milliseconds, static_cast<long>(left.count()))) {
            api->updateState.setServerSpeed(server_, milliseconds);
            return true;
        }
        // The pause is cut at the deadline: with 200 ms left and a pause of 1000 ms it lasts 200
        // ms, and the next pass ends the loop.
        std::this_thread::sleep_until(
            std::min(ProbeClock::now() + api->settings().retryPause, deadline_));
    }
    return false;
}

bool SelectBestUpdateServer::execute() {
    const std::vector<std::string> answered =
        answeredServersFastestFirst(api->updateState.getServers());
    if (answered.empty()) {
        LOG_WARNING << "no update server answered its probe: using the fallback server";
        api->updateState.setUpdateServer(api->settings().fallbackServerUrl);
        return true;
    }
    api->updateState.setUpdateServer(answered.front());
    return true;
}

}  // namespace updater::tasks
