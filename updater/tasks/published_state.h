#pragma once
// The installation's record of the newest file list it verified, per branch: the list's
// "published" time and "version", kept in a small file at the top of the installation folder,
// so that an older signed list of that branch (a replay by a mirror) is refused. Per branch,
// because going back from a test branch to the default one is the user's choice, not a
// replay. Any thread; the run's folder lock keeps two updaters from writing it at once.
//
// The file holds one line per branch: the time in decimal, then ':' and the version in decimal
// when the list had one, a space, the branch's name. Lines without a version are those of
// earlier builds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace updater::tasks {

// At the top of the installation folder; a release may not name either.
inline constexpr const char* kPublishedStateFileName = "updater.published";
// The newest keys document verified, as the server sent it.
inline constexpr const char* kKeysStateFileName = "updater.keys";
// The installation's draw for staged rollouts, and the rollouts it took (rollout_state.h).
inline constexpr const char* kRolloutStateFileName = "updater.rollout";

struct InstalledRecord {
    std::uint64_t published = 0;
    std::optional<std::uint64_t> version;  // none in a record of an earlier build
};

// The record of branch; none when the file is missing, has no line for the branch, or is not
// what writeInstalledRecord writes (logged): "nothing verified yet".
std::optional<InstalledRecord> readInstalledRecord(const std::filesystem::path& folder,
                                                   const std::string& branch);

// Records record for branch, keeping the other branches' lines, atomically: the file is
// written beside and renamed over the old one. False, logged, when it cannot be written or
// the branch's name cannot be a line of it.
bool writeInstalledRecord(const std::filesystem::path& folder, const std::string& branch,
                          const InstalledRecord& record);

}  // namespace updater::tasks
