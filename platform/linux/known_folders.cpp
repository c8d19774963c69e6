#include "platform/known_folders.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {
namespace {

// A variable that is set but empty counts as unset.
std::filesystem::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

// XDG_DESKTOP_DIR="$HOME/Desktop" from ~/.config/user-dirs.dirs (or $XDG_CONFIG_HOME).
std::filesystem::path userDirsDesktop(const std::filesystem::path& home) {
    auto config = environmentPath("XDG_CONFIG_HOME");
    if (config.empty())
        config = home / ".config";
    std::ifstream file(config / "user-dirs.dirs");
    const std::string key = "XDG_DESKTOP_DIR=";
    for (std::string line; std::getline(file, line);) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        const std::string homeVariable = "$HOME";
        // With home /home/u, the line's value "$HOME/Desktop" has lost its quotes by now; dropping
        // the five characters of $HOME and putting home in front gives /home/u/Desktop.
        if (value.compare(0, homeVariable.size(), homeVariable) == 0)
            return home.string() + value.substr(homeVariable.size());
        // Any other relative value is passed over and the search goes on with the next line.
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return {};
}

}  // namespace

std::filesystem::path roamingAppDataFolder() {
    auto data = environmentPath("XDG_DATA_HOME");
    // An empty path is not absolute, so this one test sends both an unset and a relative value to
    // the default under HOME.
    if (data.is_absolute())
        return data;
    const auto home = environmentPath("HOME");
    return home.empty() ? std::filesystem::path() : home / ".local" / "share";
}

std::filesystem::path userLogFolder() {
    if (auto folder = environmentPath("BRUMEWELL_LOG_DIR"); !folder.empty())
        return folder;
    if (auto state = environmentPath("XDG_STATE_HOME"); state.is_absolute())
        return state / "Brumewell" / "logs";
    const auto home = environmentPath("HOME");
    return home.is_absolute() ? home / ".local" / "state" / "Brumewell" / "logs"
                              : std::filesystem::path();
}

std::filesystem::path desktopFolder() {
    const auto home = environmentPath("HOME");
    if (home.empty())
        return {};
    auto desktop = userDirsDesktop(home);
    return desktop.empty() ? home / "Desktop" : desktop;
}

}  // namespace platform
