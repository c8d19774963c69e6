#pragma once
// The room left on the file system that holds a folder. No state; any thread.

#include <cstdint>
#include <filesystem>

namespace platform {

// bytes = what this user may still write there (space the system keeps for the
// administrator not counted). False, logged, and bytes unchanged when the system cannot tell
// (the folder missing, or a file system that answers nothing).
bool freeSpace(const std::filesystem::path& folder, std::uint64_t& bytes);

}  // namespace platform
