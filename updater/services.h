#pragma once
// The system services an update run uses, with the real ones as default. Tests replace them
// with fakes and temporary folders. Any thread may call them.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/hresult.h"
#include "platform/process_start.h"

namespace platform {
struct LaunchRequest;
}

namespace updater {

struct Services {
    Services();

    // The running updater; its folder is the "portable" candidate.
    std::function<std::filesystem::path()> executablePath;
    // Parent of the per-user installation folder.
    std::function<std::filesystem::path()> roamingAppDataFolder;
    // allEnabled = the updater and the player may pass the firewall; a failure code when the
    // check could not be made.
    std::function<platform::HResult(bool& allEnabled)> checkFirewall;
    // Starts a program, normally or elevated; never waits for it. Answers whether it started
    // (an elevated start: whether the prompt could be shown) and the system's error code.
    std::function<platform::StartResult(const platform::LaunchRequest& request, bool elevated)>
        startProcess;
    // Puts the desktop shortcut to target, and the menu entry and icons where the system has
    // them, each unless one exists.
    std::function<void(const std::filesystem::path& target)> addShortcut;
    // What this user may still write on the file system of folder; false when unknown.
    std::function<bool(const std::filesystem::path& folder, std::uint64_t& bytes)> freeSpace;
};

}  // namespace updater
