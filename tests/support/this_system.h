#pragma once
// What the tests may take for granted about the system they run on.

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// True where the tests run on a POSIX system (Linux): /proc, a POSIX shell. False on Windows,
// where Wine shows the Linux host's files under drive Z: and so cannot be asked by path.
bool runsOnPosix();

// The names the system holds for this process's threads (from /proc; empty on Windows).
std::vector<std::string> threadNames();

// A file name a user can make that the system's narrow encoding for names cannot hold:
// characters outside the ANSI code page on Windows (Wine's is 1252); on Linux, where every
// byte string is a name, bytes that are no UTF-8.
std::filesystem::path unconvertibleName();

// Runs program with the arguments (each passed as one argument, however it is spelled) and
// waits for it: its exit code, or -1 when it could not be started or did not exit normally.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace testing_support
