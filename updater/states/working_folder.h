#pragma once

#include <cstdint>
#include <filesystem>

namespace updater {

// One candidate installation folder, as the folder check found it.
struct WorkingFolder {
    std::filesystem::path path;
    bool writable = false;
    bool readable = false;
    bool hasLib = false;        // only folders with "lib" can be chosen
    std::int32_t priority = 0;  // higher wins: "portable" 1, "user_install" 0
};

}  // namespace updater
