#pragma once
// One file's patch, shared by the thread of its download task (the owner) and a helper on
// the other worker. Both take the same kinds of work until none is left: first the search of
// the old copy (in spans: each chunk of the new file is looked for at its own place, and
// noted when it is there; the chunker then cuts what did not stay in place, to find what
// moved), then the building of the new file (in pieces, each copying the chunks the old copy
// holds and fetching the others by range). The owner alone fetches the first range, so a
// server that answers it with the whole file (200) is met before two threads write into the
// file. The whole new file's SHA-256 is fed in order from the bytes as they are copied or
// fetched (InOrderDigest: at most its kHeldBytes wait in memory for their turn, and a thread
// that gets that far ahead waits), so the new file is never read back.
//
// Threads: run() on the owner's thread, once; help() on any other thread, any number of times
// (none at all is fine), before, during or after run(). A helper waits only for work of this
// file that the owner's thread is doing (the end of the cutting, the first range), never for
// another task. run() returns only when no helper touches the files any more; a helper that
// starts after that returns at once. The work owns everything it uses, so a helper's task may
// outlive the owner's.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/chunk_index.h"
#include "net/updater_api_json.h"
#include "updater/tasks/in_order_digest.h"

namespace updater::tasks {

class PatchWork {
public:
    struct Target {
        std::string filename;             // as listed, for the log
        std::string url;                  // of the whole new file
        std::filesystem::path oldCopy;    // the file being replaced
        std::filesystem::path temporary;  // where the new file is built
        std::uint64_t size = 0;
        std::string sha256;  // of the new file, lower-case hex
    };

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

    struct Place {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };

    // A stretch of the new file's chunks [first, end), built by one thread.
    struct Piece {
        std::size_t first = 0;
        std::size_t end = 0;
    };

    void cutSpans(const std::atomic<bool>& interrupted);
    bool cutSpan(std::size_t span);
    // A thread's own streams: the old copy to read, the new file to write at any place.
    bool openFiles(std::ifstream& old, std::fstream& out) const;
    bool openOld(std::ifstream& old) const;
    bool cutGap(std::ifstream& old, std::uint64_t from, std::uint64_t to, bool leadIn,
                std::vector<net::FileChunk>& found);
    bool prepare();
    bool fetchFirstRange(UpdaterAPIJson& client, bool& whole);
    void build(UpdaterAPIJson& client, const std::atomic<bool>& interrupted);
    bool buildPiece(UpdaterAPIJson& client, const Piece& piece,
                    const std::atomic<bool>& interrupted);
    // Chunks [first, end) in one request, each checked once it is in the file. alone: no
    // other thread writes into the file, so an answer of the whole file (whole) is taken.
    bool fetchRun(UpdaterAPIJson& client, std::size_t first, std::size_t end, bool alone,
                  bool& whole);
    bool isHeld(std::size_t chunk) const;
    // Where the old copy holds the chunk: at its own place, or where the cut found it.
    bool heldAt(std::size_t chunk, Place& place) const;
    std::size_t missingRunEnd(std::size_t first, std::size_t limit) const;
    bool stopped(const std::atomic<bool>& interrupted) const;

    const Target target_;
    const net::ChunkIndex wanted_;
    std::uint64_t oldSize_ = 0;  // when the work was made

    std::mutex lock_;
    std::condition_variable changed_;
    Stage stage_ = Stage::kCutting;    // guarded by lock_
    std::size_t nextSpan_ = 0;         // guarded by lock_
    std::size_t spansCut_ = 0;         // guarded by lock_
    std::size_t nextPiece_ = 0;        // guarded by lock_
    std::size_t busy_ = 0;             // threads inside a piece; guarded by lock_
    std::atomic<bool> failed_{false};  // or ended: no more work is taken

    // Per chunk: already in the file (brought by the first range). Written by the owner before
    // the building starts.
    std::vector<unsigned char> ready_;
    // Per chunk: the old copy holds it at its own place. Each written by the thread that cut
    // its span, read once all are cut.
    std::vector<unsigned char> inPlace_;
    // Each span's chunks, written by the thread that cut it, read once all are cut.
    std::vector<std::vector<net::FileChunk>> spans_;
    // Written by the owner before the building starts, only read after.
    std::map<std::array<unsigned char, 32>, Place> held_;  // the old copy's chunks
    std::vector<Piece> pieces_;

    InOrderDigest digest_;  // of the new file, fed by both threads

    std::atomic<std::uint64_t> copiedBytes_{0};
    std::atomic<std::uint64_t> fetchedBytes_{0};
};

}  // namespace updater::tasks
