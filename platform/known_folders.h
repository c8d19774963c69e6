#pragma once
// The user's well-known folders. Empty paths when the system reports none.

#include <filesystem>

namespace platform {

// Per-user application data: CSIDL_APPDATA; $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path roamingAppDataFolder();

// The user's desktop: CSIDL_DESKTOP; XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop.
std::filesystem::path desktopFolder();

// Where the user's logs of the product go, the place the logging library writes to:
// $BRUMEWELL_LOG_DIR; else %LOCALAPPDATA%\Brumewell\logs, or $XDG_STATE_HOME/Brumewell/logs,
// else ~/.local/state/Brumewell/logs. Empty without an absolute base.
std::filesystem::path userLogFolder();

}  // namespace platform
