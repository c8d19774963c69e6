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
//
// Where the file lists block sums, a few missing chunks next to chunks the old copy holds
// (a small edit) are rebuilt from the blocks that the old copy holds near those neighbours
// and ranges of only the other blocks; each such chunk is checked by its SHA-256 in memory,
// and one that does not check is fetched whole. Sums that cannot be had are given up for
// the file: its chunks are then fetched whole, as without them.
// isListedContent() once every piece is built. The target, the index, the search and the
// failed flag belong to the patch's work and outlive the builder.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/chunk_index.h"
#include "net/updater_api_json.h"
#include "updater/tasks/block_search.h"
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
    std::uint64_t sumBytes() const { return sumBytes_; }

private:
    enum class Fine { kDone, kFallBack, kFailed };
    // Missing chunks [first, end), and whether block sums are used for them.
    struct Segment {
        std::size_t first = 0;
        std::size_t end = 0;
        bool fine = false;
    };

    bool stopped(const std::atomic<bool>& interrupted) const;
    bool blocksUsable() const { return !layout_.empty() && !blocksOff_; }
    // The missing chunks [first, end) into the file: by blocks where they may help, the rest
    // by fetchRun.
    bool fetchMissing(UpdaterAPIJson& client, std::size_t first, std::size_t end, bool alone,
                      bool& whole);
    std::vector<Segment> planRun(std::size_t first, std::size_t end) const;
    // Chunks [first, end) from their blocks; kFallBack when the sums cannot be had (the
    // caller fetches the chunks whole), kFailed (logged) when the patch cannot go on.
    Fine fetchFine(UpdaterAPIJson& client, std::size_t first, std::size_t end);
    bool fetchBlockSums(UpdaterAPIJson& client, std::size_t first, std::size_t end,
                        std::vector<WantedBlock>& blocks);
    // The stretches of the old copy where the blocks of chunks [first, end) most likely are:
    // after the held chunk before them and before the held chunk after them.
    bool readStretches(std::size_t first, std::size_t end,
                       std::vector<OldStretch>& stretches) const;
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
    std::atomic<std::uint64_t> sumBytes_{0};
    // Where each chunk's block sums start (net::blockLayout); empty when none are listed or
    // they do not fit the index.
    std::vector<std::uint64_t> layout_;
    std::atomic<bool> blocksOff_{false};  // the sums could not be had: not asked again
};

}  // namespace updater::tasks
