#pragma once
// What the tests may take for granted about the system they run on.

namespace testing_support {

// True where the tests run on a POSIX system (Linux): /proc, a POSIX shell. False on Windows,
// where Wine shows the Linux host's files under drive Z: and so cannot be asked by path.
bool runsOnPosix();

}  // namespace testing_support
