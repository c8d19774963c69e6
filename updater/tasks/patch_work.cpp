#include "updater/tasks/patch_work.h"

#include <fstream>
#include <system_error>
#include <utility>

#include "app/log.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

// The new file is built in pieces of about this size, each by whichever thread takes it.
constexpr std::uint64_t kPieceBytes = 16 * 1024 * 1024;

}  // namespace

PatchWork::PatchWork(Target target, net::ChunkIndex wanted)
    : target_(std::move(target)),
      wanted_(std::move(wanted)),
      search_(target_.filename, target_.oldCopy, wanted_),
      builder_(target_, wanted_, search_, failed_) {}

bool PatchWork::begin() {
    std::error_code error;
    // The name is known in advance: whatever is there (a link too) goes, never followed.
    fs::remove(target_.temporary, error);
    std::ofstream created(target_.temporary, std::ios::binary | std::ios::trunc);
    if (!created) {
        LOG_WARNING << "Failed to open file " << target_.temporary;
        return false;
    }
    return true;
}

bool PatchWork::run(UpdaterAPIJson& client, const std::atomic<bool>& interrupted) {
    // However run() leaves, a helper is never left waiting and nothing writes into the file
    // once the caller has it back.
    struct EndOnExit {
        PatchWork& work;
        ~EndOnExit() {
            std::unique_lock<std::mutex> guard(work.lock_);
            work.stage_ = Stage::kEnded;
            work.failed_ = true;  // a helper still inside a piece stops at its next chunk
            work.changed_.notify_all();
            work.builder_.abandon();  // nor waits for room
            work.changed_.wait(guard, [&] { return work.busy_ == 0; });
        }
    } end{*this};

    cutSpans(interrupted);
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return spansCut_ == search_.spans(); });
        stage_ = Stage::kFirstRange;
    }
    bool whole = false;
    if (stopped(interrupted) || !prepare())
        return false;
    // Ranges of every chunk would cost the whole file's bytes and more work: one request is
    // cheaper.
    if (search_.heldBytes() == 0) {
        LOG_INFO << "the old copy of " << target_.filename << " holds none of it: fetched whole";
        return false;
    }
    if (!builder_.fetchFirstRange(client, whole))
        return false;
    if (!whole) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stage_ = Stage::kBuilding;
        }
        changed_.notify_all();
        build(client, interrupted);
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [&] { return busy_ == 0; });
        }
        if (stopped(interrupted))
            return false;
    }
    LOG_INFO << "patched " << target_.filename << ": " << builder_.copiedBytes()
             << " bytes copied, " << builder_.fetchedBytes() << " fetched, " << builder_.sumBytes()
             << " of block sums";
    if (!whole && !builder_.isListedContent()) {
        LOG_WARNING << "the patched " << target_.filename << " is not the listed content";
        return false;
    }
    return true;
}

void PatchWork::help(UpdaterAPIJson& client, const std::atomic<bool>& interrupted) {
    cutSpans(interrupted);
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return stage_ == Stage::kBuilding || stage_ == Stage::kEnded; });
        if (stage_ == Stage::kEnded)
            return;
    }
    build(client, interrupted);
}

bool PatchWork::stopped(const std::atomic<bool>& interrupted) const {
    return interrupted || failed_;
}

void PatchWork::cutSpans(const std::atomic<bool>& interrupted) {
    for (;;) {
        std::size_t span = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stage_ != Stage::kCutting || nextSpan_ == search_.spans())
                return;
            span = nextSpan_++;
        }
        const bool cut = !stopped(interrupted) && search_.cutSpan(span);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!cut)
                failed_ = true;
            ++spansCut_;
        }
        changed_.notify_all();
    }
}

bool PatchWork::prepare() {
    if (failed_)
        return false;  // logged where the cut failed
    search_.collect();
    const std::vector<net::FileChunk>& chunks = wanted_.chunks;
    for (std::size_t i = 0; i < chunks.size();) {
        Piece piece;
        piece.first = i;
        std::uint64_t bytes = 0;
        while (i < chunks.size() && bytes < kPieceBytes)
            bytes += chunks[i++].length;
        piece.end = i;
        pieces_.push_back(piece);
    }
    return true;
}

void PatchWork::build(UpdaterAPIJson& client, const std::atomic<bool>& interrupted) {
    for (;;) {
        std::size_t piece = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stage_ != Stage::kBuilding || failed_ || nextPiece_ == pieces_.size())
                return;
            piece = nextPiece_++;
            ++busy_;
        }
        const bool built =
            builder_.buildPiece(client, pieces_[piece].first, pieces_[piece].end, interrupted);
        {
            std::lock_guard<std::mutex> guard(lock_);
            --busy_;
            if (!built)
                failed_ = true;
        }
        changed_.notify_all();
        // The other thread may wait for room that only this piece's bytes would free.
        if (!built)
            builder_.abandon();
    }
}

}  // namespace updater::tasks
