#pragma once
// The lock one run of brumewell-publish holds on its output tree from its first check to its
// last write, so two runs never mix their file lists and content.

#include <filesystem>
#include <ostream>

#include "tools/publish/failure.h"

namespace publish {

class TreeLock {
public:
    TreeLock() = default;
    ~TreeLock();
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

    // Locks lockFile (created when missing). wait: block until the holder is done, saying so
    // to notice (when not nullptr) first; otherwise a held lock fails with ExitCode::Locked at
    // once.
    bool acquire(const std::filesystem::path& lockFile, bool wait, Failure& failure,
                 std::ostream* notice = nullptr);

private:
    int descriptor_ = -1;
};

}  // namespace publish
