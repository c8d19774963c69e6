#pragma once
// A failure as the one JSON object a run with --json prints when it has no summary to give.

#include <string>

#include "tools/publish/failure.h"

namespace publish {

// {"ok":false,"exit_code":N,"error":"..."} and a line break.
std::string failureJson(const Failure& failure);

}  // namespace publish
