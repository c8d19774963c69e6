#include "updater/tasks/server_order.h"

#include <algorithm>
#include <set>
#include <utility>

#include "updater/states/update_state.h"
#include "updater/tasks/server_url.h"

namespace updater::tasks {

std::vector<std::string> answeredServersFastestFirst(
    const std::map<std::string, std::int64_t>& times) {
    std::vector<std::pair<std::int64_t, std::string>> answered;
    for (const auto& [url, milliseconds] : times) {
        if (milliseconds < states::UpdateState::kUnmeasured)
            answered.emplace_back(milliseconds, url);
    }
    std::sort(answered.begin(), answered.end());
    std::vector<std::string> servers;
    for (auto& [milliseconds, url] : answered)
        servers.push_back(std::move(url));
    return servers;
}

std::vector<std::string> versionCheckOrder(const std::string& chosen,
                                           const std::map<std::string, std::int64_t>& times,
                                           const std::string& fallback) {
    std::vector<std::string> order;
    std::set<std::string> seen;
    const auto add = [&](const std::string& server) {
        if (!server.empty() && seen.insert(normalizedServerUrl(server)).second)
            order.push_back(server);
    };
    add(chosen);
    for (const std::string& server : answeredServersFastestFirst(times))
        add(server);
    add(fallback);
    return order;
}

}  // namespace updater::tasks
