#pragma once
// Reads what this test process logged. The log folder is set to a fresh temporary folder
// before main, and the build's logging library is loaded, so every log line lands there.

#include <string>

namespace test_log {

// Everything logged so far.
std::string text();

// True when some logged line contains `fragment`.
bool contains(const std::string& fragment);

}  // namespace test_log
