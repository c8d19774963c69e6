#pragma once

#include <string>

namespace app {

// The start-up title and the version line. Normally the first logging call of a run.
void LogFancyHeader(const std::string& title);

}  // namespace app
