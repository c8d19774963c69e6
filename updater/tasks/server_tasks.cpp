#include "updater/tasks/server_tasks.h"

#include <vector>

namespace updater::tasks {
namespace {

constexpr int kAttempts = 3;

}  // namespace

bool UpdateServersTestTask::execute() {
    std::vector<std::string> servers;
    return retry(kAttempts, true, [&] {
        if (!client.requestGetUpdateServersList(servers))
            return false;
        api->updateState.setServers(servers);
        api->testServersSpeed();
        return true;
    });
}

bool CheckServerSpeedTask::execute() {
    std::int64_t milliseconds = states::UpdateState::kUnmeasured;
    return retry(kAttempts, true, [&] {
        if (!client.measureServer(server_, milliseconds))
            return false;
        api->updateState.setServerSpeed(server_, milliseconds);
        return true;
    });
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
