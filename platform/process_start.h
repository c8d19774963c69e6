#pragma once
// Starting programs, the system's part. Callable from any thread; no state is kept. A started
// program is never waited for: it runs on its own, and Linux reaps it when it ends.

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Ids of a started process (PROCESS_INFORMATION without the handles, which are closed).
struct ProcessInfo {
    std::uint64_t processId = 0;
    std::uint64_t threadId = 0;  // Windows only
};

struct StartResult {
    bool started = false;
    std::uint32_t error = 0;  // GetLastError() or errno when not started
};

// Why a start failed, as far as the user can act on it.
enum class StartFailure { kMissing, kNotExecutable, kOther };
StartFailure classifyStartError(std::uint32_t error);

// Starts the program at path with a Windows command line (quoted program name first, UTF-8);
// Linux splits it into argv by the Microsoft C runtime's rules. The program gets this
// process's environment and current folder and none of its open files.
StartResult startProcess(const std::filesystem::path& path, const std::string& commandLine,
                         ProcessInfo& info);

// Starts the program at path with administrator rights ("runas"; pkexec on Linux) and the
// parameters text (arguments only, UTF-8).
StartResult startElevated(const std::filesystem::path& path, const std::string& parameters);

}  // namespace platform
