#pragma once
// Writing one of the updater's own small files at the top of the installation folder whole or
// not at all: written beside and renamed over the old one. Any thread; the run's folder lock
// keeps two updaters from writing one at once.

#include <filesystem>
#include <string>

namespace updater::tasks {

// False when it cannot be written (nothing is logged: the caller says what was lost); the old
// file is then left as it was.
bool writeStateFile(const std::filesystem::path& target, const std::string& text);

}  // namespace updater::tasks
