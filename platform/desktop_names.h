#pragma once
// How the desktop knows the updater: the class of its window and the name of its icon. A
// desktop entry names both, so that a launcher's icon and the running window are one.

namespace platform {

// X11 WM_CLASS (class part) of the updater's window; StartupWMClass of its desktop entries.
inline constexpr const char* kWindowClassName = "BrumewellClient";
// WM_CLASS instance part.
inline constexpr const char* kWindowInstanceName = "brumewellclient";
// The icon theme name of the application's icon ("brumewell.png" under hicolor).
inline constexpr const char* kIconName = "brumewell";

}  // namespace platform
