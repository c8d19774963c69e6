#pragma once
// Removing whatever stands under a name the updater keeps for itself. No state; any thread.

#include <filesystem>

namespace platform {

// Removes what stands at path: a file, a link itself (never what it leads to), or a folder
// with everything in it, links inside removed and never followed. True when nothing is left
// there (nothing was there too).
bool removeEntry(const std::filesystem::path& path);

}  // namespace platform
