#pragma once
// The commands of brumewell-publish over a static update tree (layout in published_tree.h):
// publish a release as a branch, roll a branch back, sign its live list again, list a tree's
// releases, prune it, and sign the tree's keys documents.

#include <ostream>

#include "tools/publish/failure.h"
#include "tools/publish/publish_options.h"

namespace publish {

// Runs options.command. Results go to out (a JSON summary with options.json), progress lines
// to progress (nullptr for none). False with failure set when the command failed; nothing a
// failed run wrote is live. A command that writes does so through the tree it holds
// (tree_lock.h); here its results and failure name the tree as options.out does, where the
// commands below, called alone, may name it as they reach it.
bool runCommand(const PublishOptions& options, std::ostream& out, std::ostream* progress,
                Failure& failure);

// publish: writes the branch's files, its file list and history entry, the server list when
// asked, and nginx.conf when missing or asked for.
bool publishRelease(const PublishOptions& options, std::ostream& out, std::ostream* progress,
                    Failure& failure);

// rollback, resign, list-releases and prune (history_commands.cpp). Warnings go to warnings
// (nullptr for none) whatever --quiet says, and into the JSON summary.
bool rollbackBranch(const PublishOptions& options, std::ostream& out, std::ostream* warnings,
                    Failure& failure);
bool resignBranch(const PublishOptions& options, std::ostream& out, std::ostream* warnings,
                  Failure& failure);
bool listReleases(const PublishOptions& options, std::ostream& out, Failure& failure);
bool pruneTree(const PublishOptions& options, std::ostream& out, Failure& failure);

// sign-keys and rotate-root (the next keys document), show-keys (keys_commands.cpp).
bool signKeysDocument(const PublishOptions& options, std::ostream& out, Failure& failure);
bool showKeys(const PublishOptions& options, std::ostream& out, Failure& failure);

// push: the tree to options.remotes through rclone (push_command.cpp).
bool pushTree(const PublishOptions& options, std::ostream& out, std::ostream* progress,
              Failure& failure);

// rollout (rollout_commands.cpp): widens, narrows, halts or finishes a branch's rollout.
bool rolloutBranch(const PublishOptions& options, std::ostream& out, std::ostream* warnings,
                   Failure& failure);

// verify (verify_tree.cpp): every list, stored file and chunk index of the tree checked;
// the faults on out, BadRelease when there is any.
bool verifyTree(const PublishOptions& options, std::ostream& out, std::ostream* progress,
                Failure& failure);

// diff (diff_command.cpp): the files added, changed and removed from one release of a branch
// to another (--from, by default the one before; --to, by default the live list), and the
// bytes a user holding the older one downloads.
bool diffReleases(const PublishOptions& options, std::ostream& out, Failure& failure);

// promote (promote_command.cpp): the live release of branch --from becomes branch --to's,
// its list written anew for --to (binding, next version, signed with --signing-key).
bool promoteBranch(const PublishOptions& options, std::ostream& out, std::ostream* warnings,
                   Failure& failure);

}  // namespace publish
