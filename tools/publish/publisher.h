#pragma once
// The commands of brumewell-publish over a static update tree (layout in published_tree.h):
// publish a release as a branch, roll a branch back, list a tree's releases, prune it.

#include <ostream>

#include "tools/publish/failure.h"
#include "tools/publish/publish_options.h"

namespace publish {

// Runs options.command. Results go to out (a JSON summary with options.json), progress lines
// to progress (nullptr for none). False with failure set when the command failed; nothing a
// failed run wrote is live.
bool runCommand(const PublishOptions& options, std::ostream& out, std::ostream* progress,
                Failure& failure);

// publish: writes the branch's files, its file list and history entry, the server list when
// asked, and nginx.conf when missing or asked for.
bool publishRelease(const PublishOptions& options, std::ostream& out, std::ostream* progress,
                    Failure& failure);

// rollback, list-releases and prune (history_commands.cpp).
bool rollbackBranch(const PublishOptions& options, std::ostream& out, Failure& failure);
bool listReleases(const PublishOptions& options, std::ostream& out, Failure& failure);
bool pruneTree(const PublishOptions& options, std::ostream& out, Failure& failure);

}  // namespace publish
