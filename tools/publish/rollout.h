#pragma once
// A staged rollout as static, signed files. While a branch rolls a release out, its live list
// is the previous release's, carrying a "rollout" member that names the candidate list (the
// new release, marked "rollout_candidate"), pins its SHA-256 and gives the share of
// installations that take it. Each state of the rollout (its start, every change of the share,
// a halt) is a new version of the live list, with its candidate signed again at the same
// version, so a mirror replaying an older state is refused as an older list. The candidate is
// stored by its own SHA-256 (updater/rollout/<sha256>.json), so every state's candidate has a
// name of its own and never changes under a reader.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/publish/failure.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/tree_access.h"

namespace publish {

// The folder of the candidate lists, and a candidate's name in the tree ('/'-separated, from
// the tree's root, which is the server's base URL).
std::filesystem::path rolloutFolder(const std::filesystem::path& tree);
std::string rolloutListName(const std::string& sha256);

// One release as a list holds it.
struct ReleaseEntries {
    std::string releaseId;
    std::vector<ManifestEntry> entries;
};

// The state of a rollout to write.
struct RolloutState {
    ReleaseEntries base;       // what installations outside the share keep
    ReleaseEntries candidate;  // what installations inside it take
    unsigned percent = 0;      // below 100: at 100 the candidate is simply the live list
    bool halted = false;
};

// Appends to writes, in the order they go live: the candidate's signature and list, then the
// live list's signature and the live list (at live), both lists with envelope's product,
// branch and version, signed by key. The candidate goes first: a reader that sees the new
// live list finds the candidate it names.
bool rolloutWrites(const SigningKey& key, std::optional<std::int64_t> expiresInSeconds,
                   const ListEnvelope& envelope, const RolloutState& state,
                   const std::filesystem::path& tree, const std::filesystem::path& live,
                   std::vector<TreeWrite>& writes, Failure& failure);

// The candidate a live list's rollout names, read from the tree (BadRelease when it is
// missing, is not a list, or does not have the SHA-256 the rollout pins).
bool readRolloutCandidate(const std::filesystem::path& tree, const RolloutRef& rollout,
                          ReleaseEntries& candidate, Failure& failure);

}  // namespace publish
