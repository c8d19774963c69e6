#pragma once
// What every command does with a published tree: lock it, clean up after earlier runs, read
// its lists and replace them whole.

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/publish/failure.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/tree_lock.h"

namespace publish {

// --out as an absolute path with its links resolved.
std::filesystem::path resolveTree(const std::filesystem::path& out);

// --out resolved as tree; ExitCode::BadRelease unless it is a published tree.
bool openPublishedTree(const std::filesystem::path& out, std::filesystem::path& tree,
                       Failure& failure);

// openPublishedTree, then lockTree unless dryRun (a dry run writes nothing, so it waits for
// no one); once locked, tree is the held tree (TreeLock::tree()).
bool openAndLockTree(const std::filesystem::path& out, bool dryRun, bool noWait,
                     std::filesystem::path& tree, TreeLock& lock, Failure& failure);

// Refuses (ExitCode::BadRelease, naming it) a work folder that is a link, creates the tree's
// work folders, holds the tree, takes its lock (waiting unless noWait, and saying so to
// notice when not nullptr) and removes the temporary files of an earlier run that was killed
// or failed. From here the command writes through lock.tree(), never the tree's name.
bool lockTree(const std::filesystem::path& tree, bool noWait, TreeLock& lock, Failure& failure,
              std::ostream* notice = nullptr);

bool readTextFile(const std::filesystem::path& path, std::string& text, Failure& failure);

// A file list of the tree; ExitCode::Io when it cannot be read, BadRelease when it is not a list.
bool readList(const std::filesystem::path& path, std::vector<ManifestEntry>& entries,
              std::string& releaseId, Failure& failure);

bool readList(const std::filesystem::path& path, std::vector<ManifestEntry>& entries,
              ListEnvelope& envelope, Failure& failure);

// One text and the name it goes live under.
using TreeWrite = std::pair<std::string, std::filesystem::path>;

// Writes every text to a temporary file of the tree, flushes the tree to disk, then renames
// each over its name in the order given: a reader sees each file whole, and one written
// before another (a signature before its list) is in place first.
bool writeInOrder(const std::filesystem::path& tree, const std::vector<TreeWrite>& writes,
                  Failure& failure);

// Writes text to target through a temporary file of the tree, so readers see the old or the
// new file, never a part.
bool replaceTreeFile(const std::filesystem::path& tree, const std::filesystem::path& target,
                     const std::string& text, Failure& failure);

// Removes path when it exists; ExitCode::Io when it cannot.
bool removeTreeFile(const std::filesystem::path& path, Failure& failure);

}  // namespace publish
