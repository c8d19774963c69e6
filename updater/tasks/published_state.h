#pragma once
// The installation's record of the newest file list it installed, per branch: the list's
// "published" time, kept in a small file at the top of the installation folder, so that an
// older signed list of that branch (a replay by a mirror) is refused. Per branch, because
// going back from a test branch to the default one is the user's choice, not a replay. Any
// thread; the run's folder lock keeps two updaters from writing it at once.
//
// The file holds one line per branch: the time in decimal, a space, the branch's name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace updater::tasks {

// At the top of the installation folder; a release may not name it.
inline constexpr const char* kPublishedStateFileName = "updater.published";

// The recorded publication time of branch; none when the file is missing, has no line for
// the branch, or is not what writeInstalledPublished writes (logged): "nothing installed yet".
std::optional<std::uint64_t> readInstalledPublished(const std::filesystem::path& folder,
                                                    const std::string& branch);

// Records published for branch, keeping the other branches' lines, atomically: the file is
// written beside and renamed over the old one. False, logged, when it cannot be written or
// the branch's name cannot be a line of it.
bool writeInstalledPublished(const std::filesystem::path& folder, const std::string& branch,
                             std::uint64_t published);

}  // namespace updater::tasks
