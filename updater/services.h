#pragma once
// The system services an update run uses, with the real ones as default. Tests replace them
// with fakes and temporary folders. Any thread may call them.

#include <filesystem>
#include <functional>

namespace updater {

struct Services {
    Services();

    // The running updater; its folder is the "portable" candidate.
    std::function<std::filesystem::path()> executablePath;
    // Parent of the per-user installation folder.
    std::function<std::filesystem::path()> roamingAppDataFolder;
};

}  // namespace updater
