#pragma once
// Makes the installed updater known to the user's desktop: the desktop shortcut and, where
// the system has them, a menu entry and the application's icons under the icon theme.
// Nothing that exists is replaced: entries the user has edited stay as they are. Called from
// one thread at a time (the shortcut task).

#include <filesystem>

namespace platform {

struct DesktopPlaces {
    std::filesystem::path desktop;  // where the desktop shortcut goes
    std::filesystem::path data;     // per-user data: Linux puts applications/ and icons/ here
};

// The user's own: desktopFolder() and roamingAppDataFolder().
DesktopPlaces userDesktopPlaces();

// A missing desktop folder is logged (it is not made: the user has none) and the menu entry
// and icons are still put in place.
void addDesktopShortcuts(const std::filesystem::path& target, const DesktopPlaces& places);

// The system's part beyond the desktop shortcut: on Linux the menu entry
// <data>/applications/brumewell.desktop and the icons in <data>/icons/hicolor/<size>/apps/;
// nothing on Windows. Failures are logged.
void addMenuEntryAndIcons(const std::filesystem::path& target,
                          const std::filesystem::path& dataFolder);

}  // namespace platform
