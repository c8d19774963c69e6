/*
 * Derives the installation's paths from the running executable's folder or from a folder the
 * caller passes in. Where a file may sit in either of two places, the file system decides at the
 * time of the call, so answers can change while the program runs.
 */
#include "app/paths.h"

#include <system_error>

#include "platform/executable_names.h"
#include "platform/executable_path.h"
#include "platform/known_folders.h"

namespace app {
namespace {

bool pathExists(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload does not throw on a file system error; such a path counts as absent.
    return std::filesystem::exists(path, error);
}

// Prefers lib/, the reverse of getConfigPath(), which looks beside the executable first. The
// fallback is returned unchecked.
std::filesystem::path preferLib(const std::filesystem::path& folder, const char* name) {
    auto inLib = getLibFolder(folder) / name;
    return pathExists(inLib) ? inLib : folder / name;
}

}  // namespace

std::filesystem::path getExecutablePath() {
    return platform::executablePath();
}

std::filesystem::path getExecutableFolder() {
    return getExecutablePath().parent_path();
}

std::filesystem::path getLibFolder(const std::filesystem::path& folder) {
    return folder / "lib";
}

std::filesystem::path getConfigPath(const std::filesystem::path& folder) {
    auto beside = folder / "config.ini";
    return pathExists(beside) ? beside : getLibFolder(folder) / "config.ini";
}

std::filesystem::path getConfigPath() {
    return getConfigPath(getExecutableFolder());
}

std::filesystem::path getPlayerExecutablePath(const std::filesystem::path& folder) {
    return preferLib(folder, platform::kPlayerExecutableName);
}

std::filesystem::path getUpdaterExecutablePath(const std::filesystem::path& folder) {
    return preferLib(folder, platform::kUpdaterExecutableName);
}

std::filesystem::path getRoamingAppDataFolder() {
    return platform::roamingAppDataFolder();
}

// The reference stays valid until static destruction at exit.
const std::filesystem::path& userInstallFolder() {
    static const std::filesystem::path folder = getRoamingAppDataFolder() / "Brumewell";
    return folder;
}

}  // namespace app
