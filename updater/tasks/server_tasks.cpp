/*
 * Narrows a fetched server list to one update server by timing the candidates in parallel. The
 * list is stored first, then one probe per stored server is posted, and all of them lead into a
 * shared join that lets the selection run once. Probes and selection communicate only through the
 * times in the update state, and one deadline, fixed when the list arrives, governs the whole
 * phase.
 */
#include "updater/tasks/server_tasks.h"

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "app/log.h"

namespace updater::tasks {
namespace {

constexpr int kAttempts = 3;

// The distinct servers of a list, the first kMaxProbedServers of them in key order.
std::vector<std::string> boundedServerList(const std::vector<std::string>& servers) {
    // The set both sorts and removes duplicates: b, a, b becomes a, b.
    const std::set<std::string> distinct(servers.begin(), servers.end());
    std::vector<std::string> kept(distinct.begin(), distinct.end());
    if (kept.size() > kMaxProbedServers) {
        LOG_WARNING << "the server list names " << kept.size() << " servers, probing the first "
                    << kMaxProbedServers;
        kept.resize(kMaxProbedServers);
    }
    return kept;
}

}  // namespace

bool UpdateServersTestTask::execute() {
    std::vector<std::string> servers;
    return retry(kAttempts, true, [&] {
        if (!client.requestGetUpdateServersList(servers))
            return false;
        const ProbeClock::time_point deadline = ProbeClock::now() + api->settings().probeDeadline;
        api->updateState.setServers(boundedServerList(servers));
        probeServers(*api, deadline);
        return true;
    });
}

void probeServers(UpdaterApi& api, ProbeClock::time_point deadline) {
    const auto servers = api.updateState.getServers();
    if (servers.empty()) {
        // Nothing to measure would leave the join waiting forever: go on with the fallback.
        api.updateState.setUpdateServer(api.settings().fallbackServerUrl);
        return;
    }
    // The count must equal the number of probes posted below, so both come from the same local
    // list.
    auto join = std::make_shared<ServerProbesJoinTask>(servers.size(), deadline);
    join->addOnSuccess(api.factory.makeSelectBestUpdateServer());
    for (const auto& [url, time] : servers) {
        auto task = api.factory.makeCheckServerSpeedTask(url, deadline);
        // Linked before posting, since a pool thread may finish the probe at once. addNext also
        // runs the join after a failed probe, which keeps the count right.
        task->addNext(join);
        api.pool.post(task);
    }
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

bool ServerProbesJoinTask::execute() {
    // fetch_sub returns the value before the subtraction, so with three probes the runs see 3, 2
    // and 1, and the one that sees 1 is the last.
    const bool last = remaining_.fetch_sub(1) == 1;
    if (!last && ProbeClock::now() < deadline_)
        return false;
    // Only the first caller to get here finds false in the flag and succeeds; later runs, even the
    // last probe's, fail and select nothing.
    return !ended_.exchange(true);
}

bool SelectBestUpdateServer::execute() {
    const auto servers = api->updateState.getServers();
    if (servers.empty())
        return true;
    auto best = servers.begin();
    for (auto entry = servers.begin(); entry != servers.end(); ++entry) {
        if (entry->second < best->second)
            best = entry;
    }
    api->updateState.setUpdateServer(best->first);
    return true;
}

}  // namespace updater::tasks
