#pragma once
// The service's answer read as the list of update servers. A pure function over the answer's
// bytes: any thread, no network.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/service_answer.h"

namespace net {

// The servers' base URLs in the order of the answer, or none (logged) when the envelope fails
// or "servers" is no array. Elements that are not strings are skipped with a warning. status
// receives what the envelope said.
std::optional<std::vector<std::string>> readServersList(std::string_view answer,
                                                        AnswerStatus& status);
std::optional<std::vector<std::string>> readServersList(std::string_view answer);

}  // namespace net
