#pragma once
// One file's patch, shared by the thread of its download task (the owner) and a helper on
// the other worker. Both take the same kinds of work until none is left, stage by stage:
// first the search of the old copy (OldCopySearch, in spans), then the building of the new
// file (NewFileBuilder, in pieces). Between the two the owner alone fetches the first range,
// so a server that answers it with the whole file (200) is met before two threads write into
// the file. Each byte of the new file is hashed in order as it is written, never read back.
//
// Threads: run() on the owner's thread, once; help() on any other thread, any number of times
// (none at all is fine), before, during or after run(). A helper waits only for work of this
// file that the owner's thread is doing (the end of the cutting, the first range, the bytes
// before its own in the whole-file digest), never for another task. run() returns only when
// no helper touches the files any more; a helper that starts after that returns at once. The
// work owns everything it uses (the search and the builder refer to its members and live no
// longer), so a helper's task may outlive the owner's. Locks: lock_ may be held while the
// digest's own lock is taken, never the other way round.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "net/chunk_index.h"
#include "net/updater_api_json.h"
#include "updater/tasks/new_file_builder.h"
#include "updater/tasks/old_copy_search.h"
#include "updater/tasks/patch_target.h"

namespace updater::tasks {

class PatchWork {
public:
    using Target = PatchTarget;

    PatchWork(Target target, net::ChunkIndex wanted);

    PatchWork(const PatchWork&) = delete;
    PatchWork& operator=(const PatchWork&) = delete;

    // Creates target.temporary empty (whatever was there goes); before run() and before the
    // work is handed to a helper. False, logged, when it cannot.
    bool begin();

    // Builds the new file in target.temporary. True when it then is the
    // listed content by size and SHA-256; false, logged, on any failure or mismatch, with
    // whatever was written left for the caller to remove. client is the owner's own;
    // interrupted (the owner task's flag) stops the work between chunks.
    bool run(UpdaterAPIJson& client, const std::atomic<bool>& interrupted);

    // A helper's share, with its own client and its task's flag.
    void help(UpdaterAPIJson& client, const std::atomic<bool>& interrupted);

private:
    enum class Stage { kCutting, kFirstRange, kBuilding, kEnded };

    // A stretch of the new file's chunks [first, end), built by one thread.
    struct Piece {
        std::size_t first = 0;
        std::size_t end = 0;
    };

    void cutSpans(const std::atomic<bool>& interrupted);
    bool prepare();
    void build(UpdaterAPIJson& client, const std::atomic<bool>& interrupted);
    bool stopped(const std::atomic<bool>& interrupted) const;

    const Target target_;
    const net::ChunkIndex wanted_;

    std::mutex lock_;
    std::condition_variable changed_;
    Stage stage_ = Stage::kCutting;    // guarded by lock_
    std::size_t nextSpan_ = 0;         // guarded by lock_
    std::size_t spansCut_ = 0;         // guarded by lock_
    std::size_t nextPiece_ = 0;        // guarded by lock_
    std::size_t busy_ = 0;             // threads inside a piece; guarded by lock_
    std::atomic<bool> failed_{false};  // or ended: no more work is taken

    // Written by the owner before the building starts, only read after.
    std::vector<Piece> pieces_;

    OldCopySearch search_;
    NewFileBuilder builder_;
};

}  // namespace updater::tasks
