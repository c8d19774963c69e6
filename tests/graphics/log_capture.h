#pragma once
// Reads what this test process logged. The log folder is set to a fresh temporary folder
// before main, so the logging library (found through the test's run path) writes there.

#include <string>

namespace test_log {

// Everything logged so far.
std::string text();

// True when some logged line contains `fragment`.
bool contains(const std::string& fragment);

}  // namespace test_log
