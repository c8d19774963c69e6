#pragma once
// The installation's side of staged rollouts: a number drawn once and kept, which decides
// whether the installation is inside a rollout's share, and per branch the rollout release it
// took, which it keeps while the branch's live list still names that rollout (halted or
// narrowed), until a list without it (a rollback, or the rollout finished) arrives. Kept in a
// small file at the top of the installation folder; a mirror has no say in either. Any thread;
// the run's folder lock keeps two updaters from writing it at once.
//
// The file holds the line "draw N" (N below kRolloutDraws), then one line "took ID BRANCH"
// per branch that took a rollout's release ID.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "updater/tasks/published_state.h"

namespace updater::tasks {

// The file is kRolloutStateFileName (published_state.h), beside the updater's other records.

// Draws are whole numbers below this: a percentage's share is percent × kRolloutDraws / 100.
inline constexpr std::uint32_t kRolloutDraws = 10000;

// Whether an installation with draw is inside a share of percent (0 to 100).
bool isInsideRollout(std::uint32_t draw, unsigned percent);

// The installation's draw: the one kept in the folder, or a new one drawn and kept. None
// when no draw could be kept (logged): a number drawn anew on every run would move the
// installation in and out, so it then stays outside every rollout.
std::optional<std::uint32_t> installationDraw(const std::filesystem::path& folder);

// The release a branch took of a rollout; none when it took none (or the file is unreadable).
std::optional<std::string> takenRolloutRelease(const std::filesystem::path& folder,
                                               const std::string& branch);

// Records (releaseId) or forgets (none) the rollout release a branch took, keeping the rest
// of the file. False, logged, when it cannot be written or the names cannot be a line of it.
bool recordTakenRollout(const std::filesystem::path& folder, const std::string& branch,
                        const std::optional<std::string>& releaseId);

}  // namespace updater::tasks
