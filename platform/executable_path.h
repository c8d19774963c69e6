#pragma once

#include <filesystem>

namespace platform {

// Full path of the running executable; empty if the system cannot tell.
std::filesystem::path executablePath();

}  // namespace platform
