#pragma once
// The log lines of this test process, kept in memory by the stand-in logging library
// (target brumewell_log_capture, linked by brumewell_test_support). Any thread.

#include <string>
#include <vector>

namespace testing_support {

// Every line pushed since the start or the last clearCapturedLog(), oldest first.
std::vector<std::string> capturedLogLines();

void clearCapturedLog();

// Whether a captured line contains text.
bool logContains(const std::string& text);

}  // namespace testing_support
