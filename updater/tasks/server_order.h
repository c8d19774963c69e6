#pragma once
// The order in which update servers are used: by the times their probes measured.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace updater::tasks {

// The servers of times that answered their probe (a time below UpdateState::kUnmeasured),
// fastest first; equal times in URL order.
std::vector<std::string> answeredServersFastestFirst(
    const std::map<std::string, std::int64_t>& times);

// The servers a version check tries, in order and each once (compared by their normalised
// URL): the chosen one when there is one, the other servers that answered their probe,
// fastest first, and last the fallback.
std::vector<std::string> versionCheckOrder(const std::string& chosen,
                                           const std::map<std::string, std::int64_t>& times,
                                           const std::string& fallback);

}  // namespace updater::tasks
