#pragma once
// The few calls of the logging library that differ between operating systems; one source
// per system (log_system_posix.cpp, log_system_windows.cpp), picked by CMake.

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace logging {

// Opens a file for appending in binary mode; the whole path is honoured, whatever its
// characters. Null on failure.
std::FILE* openForAppend(const std::filesystem::path& file);

// Thread-safe conversion to UTC. False when the time cannot be represented.
bool utcTime(std::time_t seconds, std::tm& utc);

// $BRUMEWELL_LOG_DIR when set, else the system's per-user place for logs; empty when none.
std::filesystem::path defaultLogFolder();

}  // namespace logging
