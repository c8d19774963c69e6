#pragma once
// Permission bits of a downloaded file. Only systems with POSIX permissions apply them.

#include <filesystem>

namespace platform {

// Sets the file's permission bits (already masked by the caller). Does nothing on Windows.
void applyAccessMode(const std::filesystem::path& path, unsigned mode);

}  // namespace platform
