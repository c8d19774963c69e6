#pragma once
// Starting a program on a POSIX system, for the system-specific starts built on it.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/process_start.h"

namespace platform {

// Starts file with these arguments (argv, the program's name first), this process's
// environment and folder, and only the standard handles; nobody needs to wait for it.
// searchPath: look file up in PATH (posix_spawnp) instead of taking it as a path.
StartResult spawn(const char* file, const std::vector<std::string>& arguments, bool searchPath,
                  pid_t& pid);

}  // namespace platform
