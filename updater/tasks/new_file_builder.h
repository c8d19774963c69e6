#pragma once
// The building of a patch's new file from what the search found in the old copy: in pieces,
// each copying the chunks the old copy holds and fetching the others by range, each checked
// chunk by chunk while it streams. The whole new file's SHA-256 is fed in order from the bytes
// as they are copied or fetched (InOrderDigest: at most its kHeldBytes wait in memory for
// their turn, and a thread that gets that far ahead waits before its next copy or range), so
// the new file is never read back.
//
// Threads: fetchFirstRange() once, on one thread, before any piece; then buildPiece() on any
// thread, each piece once, two at a time, pieces taken in file order (the piece with the
// oldest unhashed byte is always being built, so a waiting thread is never left waiting).
// abandon() from any thread, once the work fails: a thread waiting for room then gives up.
// isListedContent() once every piece is built. The target, the index, the search and the
// failed flag belong to the patch's work and outlive the builder.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/chunk_index.h"
#include "net/updater_api_json.h"
#include "updater/tasks/in_order_digest.h"
#include "updater/tasks/old_copy_search.h"
#include "updater/tasks/patch_target.h"

namespace updater::tasks {

class NewFileBuilder {
public:
    NewFileBuilder(const PatchTarget& target, const net::ChunkIndex& wanted,
                   const OldCopySearch& search, const std::atomic<bool>& failed);

    // The first chunks the old copy lacks, in one request. whole: the server answered with the
    // whole file (its size and digest are then checked, and nothing is left to build).
    bool fetchFirstRange(UpdaterAPIJson& client, bool& whole);

    // Chunks [first, last) into the file; false, logged, on any failure. interrupted (the
    // caller's task's flag) or the failed flag stop it between chunks.
    bool buildPiece(UpdaterAPIJson& client, std::size_t first, std::size_t last,
                    const std::atomic<bool>& interrupted);

    void abandon();

    // Whether the bytes written, in order, are the listed size and SHA-256.
    bool isListedContent();

    std::uint64_t copiedBytes() const { return copiedBytes_; }
    std::uint64_t fetchedBytes() const { return fetchedBytes_; }

private:
    bool stopped(const std::atomic<bool>& interrupted) const;
    std::size_t missingRunEnd(std::size_t first, std::size_t limit) const;
    // Chunks [first, end) in one request, each checked while it streams. alone: no other
    // thread writes into the file, so an answer of the whole file (whole) is taken.
    bool fetchRun(UpdaterAPIJson& client, std::size_t first, std::size_t end, bool alone,
                  bool& whole);

    const PatchTarget& target_;
    const net::ChunkIndex& wanted_;
    const OldCopySearch& search_;
    const std::atomic<bool>& failed_;

    // Per chunk: already in the file (brought by the first range). Written before the pieces.
    std::vector<unsigned char> ready_;
    InOrderDigest digest_;  // of the new file, fed by both threads
    std::atomic<std::uint64_t> copiedBytes_{0};
    std::atomic<std::uint64_t> fetchedBytes_{0};
};

}  // namespace updater::tasks
