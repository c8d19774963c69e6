#pragma once
// The installation's record of the newest file list it installed: the list's "published"
// time, kept in a small file at the top of the installation folder, so that an older signed
// list (a replay by a mirror) is refused. Any thread; the run's folder lock keeps two
// updaters from writing it at once.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace updater::tasks {

// At the top of the installation folder; a release may not name it.
inline constexpr const char* kPublishedStateFileName = "updater.published";

// The recorded publication time; none when the file is missing or is not one decimal number
// (logged), which reads as "nothing installed yet".
std::optional<std::uint64_t> readInstalledPublished(const std::filesystem::path& folder);

// Records published, atomically: the file is written beside and renamed over the old one.
// False, logged, when it cannot be written.
bool writeInstalledPublished(const std::filesystem::path& folder, std::uint64_t published);

}  // namespace updater::tasks
