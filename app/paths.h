#pragma once
// Well-known paths of the installation. Computed from the file system on every call
// (except userInstallFolder); no state, any thread.

#include <filesystem>

namespace app {

std::filesystem::path getExecutablePath();
std::filesystem::path getExecutableFolder();
std::filesystem::path getLibFolder(const std::filesystem::path& folder);

// <folder>/config.ini if it exists, else <folder>/lib/config.ini (existing or not).
std::filesystem::path getConfigPath(const std::filesystem::path& folder);
std::filesystem::path getConfigPath();

// <folder>/lib/<name> if it exists, else <folder>/<name>.
std::filesystem::path getPlayerExecutablePath(const std::filesystem::path& folder);
std::filesystem::path getUpdaterExecutablePath(const std::filesystem::path& folder);

std::filesystem::path getRoamingAppDataFolder();

// <roaming application data>/Brumewell, fixed on first use for the process lifetime.
const std::filesystem::path& userInstallFolder();

}  // namespace app
