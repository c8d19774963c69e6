#pragma once
// The lock one run of brumewell-publish holds on its output tree from its first check to its
// last write, so two runs never mix their file lists and content; with it the tree is held
// open (platform/held_folder.h), so a tree renamed away and replaced by a link while the run
// goes on redirects none of its writes, renames and removals.

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/held_folder.h"
#include "tools/publish/failure.h"

namespace publish {

class TreeLock {
public:
    TreeLock() = default;
    ~TreeLock();
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

    // Holds tree (an existing folder) open; where it cannot be held, tree() is its name.
    void hold(const std::filesystem::path& tree);
    // The tree as writes name it: what hold() holds; empty before hold().
    const std::filesystem::path& tree() const { return tree_; }

    // Locks lockFile (created when missing). wait: block until the holder is done, saying so
    // to notice (when not nullptr) first; otherwise a held lock fails with ExitCode::Locked at
    // once.
    bool acquire(const std::filesystem::path& lockFile, bool wait, Failure& failure,
                 std::ostream* notice = nullptr);

private:
    int descriptor_ = -1;
    platform::HeldFolder held_;  // let go after the lock is released
    std::filesystem::path tree_;
};

// text with every path below a tree this process held named from the tree's own name, as the
// user gave it, instead of what the writes went through; inJson: text is JSON, the names go
// in escaped. Threads: any.
std::string withTreeNames(std::string text, bool inJson = false);

}  // namespace publish
