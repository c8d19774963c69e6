#include "updater/tasks/patch_download.h"

#include <array>
#include <atomic>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/log.h"
#include "net/chunk_index.h"
#include "net/chunker.h"
#include "net/file_chunks.h"
#include "net/file_request.h"
#include "net/sha256.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

// Adjacent missing chunks are fetched in one request up to this much: fewer requests, while a
// failed one costs little to fetch again with the whole file.
constexpr std::uint64_t kMaxRangeBytes = 8 * 1024 * 1024;

using Digest = std::array<unsigned char, 32>;

struct Place {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};

bool fetchIndex(UpdaterAPIJson& client, const states::FileJob& job, net::ChunkIndex& index) {
    const ChunkIndexRef& ref = *job.chunks;
    // The index is held in memory: no bigger than the longest one a file of this size has
    // (every chunk but the last at least kMinChunk; 32 bytes of header, 36 per chunk).
    if (ref.size > 32 + 36 * (*job.size / net::kMinChunk + 1)) {
        LOG_WARNING << "the chunk index of " << job.filename << " is listed larger than any";
        return false;
    }
    std::string bytes;
    if (!client.requestSmallFile(ref.url, ref.size, bytes)) {
        LOG_WARNING << "the chunk index of " << job.filename << " could not be fetched";
        return false;
    }
    if (bytes.size() != ref.size || net::sha256Hex(bytes) != ref.sha256) {
        LOG_WARNING << "the chunk index of " << job.filename << " is not the listed one";
        return false;
    }
    if (!net::readChunkIndex(bytes, index) || index.fileSize != *job.size) {
        LOG_WARNING << "the chunk index of " << job.filename << " does not describe its file";
        return false;
    }
    return true;
}

bool readAt(std::ifstream& file, std::uint64_t offset, std::uint32_t length, std::string& bytes) {
    bytes.resize(length);
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(bytes.data(), static_cast<std::streamsize>(length));
    return file && static_cast<std::uint64_t>(file.gcount()) == length;
}

bool hasDigest(const std::string& bytes, const Digest& digest) {
    net::Sha256 sha256;
    sha256.update(bytes.data(), bytes.size());
    return sha256.finish() == digest;
}

// One patch of one file. The new file is written in order, so the temporary file always holds
// a beginning of the new content.
class Patcher {
public:
    Patcher(UpdaterAPIJson& client, const states::FileJob& job, const fs::path& temporary,
            const std::atomic<bool>& interrupted)
        : client_(client), job_(job), temporary_(temporary), interrupted_(interrupted) {}

    bool run() {
        net::ChunkIndex wanted, old;
        if (!fetchIndex(client_, job_, wanted))
            return false;
        if (!net::chunkFile(job_.target, old)) {
            LOG_WARNING << "the old copy of " << job_.filename << " could not be read";
            return false;
        }
        for (const net::FileChunk& chunk : old.chunks)
            held_.emplace(chunk.sha256, Place{chunk.offset, chunk.length});
        oldFile_.open(job_.target, std::ios::binary);
        std::error_code error;
        // The name is known in advance: whatever is there (a link too) goes, never followed.
        fs::remove(temporary_, error);
        if (!oldFile_ || !openOutput(std::ios::trunc))
            return false;

        const std::vector<net::FileChunk>& chunks = wanted.chunks;
        for (std::size_t i = 0; i < chunks.size();) {
            // Copying a large file takes a while; a transfer ends on its own.
            if (interrupted_)
                return false;
            const auto found = held_.find(chunks[i].sha256);
            if (found != held_.end()) {
                if (!copy(chunks[i], found->second))
                    return false;
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            std::uint64_t bytes = chunks[i].length;
            while (end < chunks.size() && !held_.count(chunks[end].sha256) &&
                   bytes + chunks[end].length <= kMaxRangeBytes)
                bytes += chunks[end++].length;
            bool whole = false;
            if (!fetch(chunks, i, end, whole))
                return false;
            if (whole)
                break;  // the server sent the whole file: only its final check is left
            i = end;
        }
        // Closed already when the server sent the whole file through the transfer's handle.
        if (output_.is_open()) {
            output_.close();
            if (!output_) {
                LOG_WARNING << "Failed to write file " << temporary_;
                return false;
            }
        }
        LOG_INFO << "patched " << job_.filename << ": " << copied_ << " bytes copied, " << fetched_
                 << " fetched";
        // The digest of what was written, in order: no second reading of the new file.
        const bool right =
            wholeAnswer_
                ? wholeAnswer_->bytes == *job_.size && wholeAnswer_->digestHex == job_.sha256
                : written_ == *job_.size && whole_.finishHex() == job_.sha256;
        if (!right) {
            LOG_WARNING << "the patched " << job_.filename << " is not the listed content";
            return false;
        }
        return true;
    }

private:
    bool openOutput(std::ios::openmode mode) {
        output_.open(temporary_, std::ios::binary | std::ios::out | mode);
        if (!output_)
            LOG_WARNING << "Failed to open file " << temporary_;
        return static_cast<bool>(output_);
    }

    // The old copy may have changed since it was cut: the digest of the whole new file,
    // which these bytes go into, tells.
    bool copy(const net::FileChunk& chunk, const Place& place) {
        if (place.length != chunk.length ||
            !readAt(oldFile_, place.offset, place.length, buffer_)) {
            LOG_WARNING << "the old copy of " << job_.filename << " could not be read";
            return false;
        }
        output_.seekp(static_cast<std::streamoff>(chunk.offset));
        output_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        if (!output_) {
            LOG_WARNING << "Failed to write file " << temporary_;
            return false;
        }
        whole_.update(buffer_.data(), buffer_.size());
        written_ += buffer_.size();
        copied_ += chunk.length;
        return true;
    }

    // Chunks [first, end) in one request, each checked once it is in the file. whole: the
    // server answered with the whole file, which the temporary file now holds.
    bool fetch(const std::vector<net::FileChunk>& chunks, std::size_t first, std::size_t end,
               bool& whole) {
        output_.close();  // the transfer writes through its own handle
        if (!output_) {
            LOG_WARNING << "Failed to write file " << temporary_;
            return false;
        }
        const std::uint64_t from = chunks[first].offset;
        const std::uint64_t to = chunks[end - 1].offset + chunks[end - 1].length - 1;
        net::FileRequest request;
        request.digest = net::DigestKind::kSha256;
        request.maxBytes = job_.size;
        request.range = net::ByteRange{from, to};
        net::FileResult result;
        if (!client_.requestFile(job_.url, temporary_, request, result)) {
            LOG_WARNING << "bytes " << from << "-" << to << " of " << job_.filename
                        << " could not be fetched";
            return false;
        }
        fetched_ += result.bytes;
        whole = result.whole;
        if (whole) {
            wholeAnswer_ = std::move(result);
            return true;
        }
        if (result.bytes != to + 1 - from) {
            LOG_WARNING << "bytes " << from << "-" << to << " of " << job_.filename
                        << " arrived short";
            return false;
        }
        std::ifstream written(temporary_, std::ios::binary);
        for (std::size_t i = first; i < end; ++i) {
            if (!readAt(written, chunks[i].offset, chunks[i].length, buffer_) ||
                !hasDigest(buffer_, chunks[i].sha256)) {
                LOG_WARNING << "a chunk of " << job_.filename << " arrived wrong";
                return false;
            }
            whole_.update(buffer_.data(), buffer_.size());
            written_ += buffer_.size();
        }
        return openOutput(std::ios::in);
    }

    UpdaterAPIJson& client_;
    const states::FileJob& job_;
    const fs::path& temporary_;
    const std::atomic<bool>& interrupted_;
    std::map<Digest, Place> held_;  // the old copy's chunks by their SHA-256
    std::ifstream oldFile_;
    std::fstream output_;
    std::string buffer_;
    std::uint64_t copied_ = 0;
    std::uint64_t fetched_ = 0;
    net::Sha256 whole_;                           // of the new file's bytes so far, in order
    std::uint64_t written_ = 0;                   // those bytes
    std::optional<net::FileResult> wholeAnswer_;  // a server that sent the whole file
};

}  // namespace

bool canPatch(const states::FileJob& job) {
    std::error_code error;
    return job.chunks && !job.sha256.empty() && job.size && *job.size >= net::kChunkedFileMinSize &&
           fs::is_regular_file(job.target, error);
}

bool patchFile(UpdaterAPIJson& client, const states::FileJob& job, const fs::path& temporary,
               const std::atomic<bool>& interrupted) {
    bool patched = false;
    {
        Patcher patcher(client, job, temporary, interrupted);
        patched = patcher.run();
    }  // its files closed before the temporary one may go
    if (!patched) {
        std::error_code error;
        fs::remove(temporary, error);
    }
    return patched;
}

}  // namespace updater::tasks
