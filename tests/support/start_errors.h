#pragma once
// Error codes of failed program starts as this system reports them (errno on Linux,
// GetLastError() on Windows), one or more of each kind the user is told apart, for tests of
// what the program shows for each.

#include <cstdint>
#include <vector>

#include "platform/process_start.h"

namespace testing_support {

struct StartErrorSample {
    std::uint32_t error;
    platform::StartFailure kind;
};

std::vector<StartErrorSample> startErrorSamples();

}  // namespace testing_support
