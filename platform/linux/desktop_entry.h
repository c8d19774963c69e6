#pragma once
// Freedesktop desktop entries (the Linux desktop shortcut).

#include <filesystem>
#include <string>

namespace platform {

// A launcher entry named name that starts target without arguments.
std::string desktopEntryText(const std::filesystem::path& target, const std::string& name);

}  // namespace platform
