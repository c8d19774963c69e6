#pragma once
// What the tests may take for granted about the system they run on.

#include <string>
#include <vector>

namespace testing_support {

// True where the tests run on a POSIX system (Linux): /proc, a POSIX shell. False on Windows,
// where Wine shows the Linux host's files under drive Z: and so cannot be asked by path.
bool runsOnPosix();

// The names the system holds for this process's threads (from /proc; empty on Windows).
std::vector<std::string> threadNames();

}  // namespace testing_support
