/*
 * Streams a response body to disk through one write position, fileBytes_, which every opening sets
 * and each accepted chunk advances. One of open, openToResume or openForRange comes first; begin
 * then judges the answer against what that opening set up, write takes the chunks, and close must
 * come before digestHex. failed_ is shared by all steps: once set, write refuses further chunks
 * and close answers false.
 */
#include "net/file_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "app/log.h"
#include "platform/write_errors.h"

namespace {

constexpr std::size_t kReadChunk = 1 << 16;

// Whether contentRange ("bytes FIRST-LAST/TOTAL") begins at first.
bool rangeStartsAt(const std::string& contentRange, std::uint64_t first) {
    const std::string unit = "bytes ";
    if (contentRange.compare(0, unit.size(), unit) != 0)
        return false;
    const char* digits = contentRange.c_str() + unit.size();
    // strtoull would skip blanks and accept a sign, so the first character must already be a
    // digit.
    if (*digits < '0' || *digits > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &end, 10);
    // A number too large for the type sets errno to ERANGE, which is why errno is cleared before
    // the call.
    return errno == 0 && *end == '-' && value == first;
}

std::string contentRangeOf(const net::ByteRange& range, std::uint64_t total) {
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
           std::to_string(total);
}

}  // namespace

FileSink::FileSink(std::filesystem::path path, net::DigestKind digest,
                   std::optional<std::uint64_t> maxFileBytes)
    : path_(std::move(path)), maxFileBytes_(maxFileBytes) {
    // Exactly one of the two digests is engaged from here on; the other methods test sha256_ and
    // otherwise use md5_ unchecked.
    if (digest == net::DigestKind::kSha256)
        sha256_.emplace();
    else
        md5_.emplace();
}

void FileSink::hash(const char* data, std::size_t size) {
    if (sha256_)
        sha256_->update(data, size);
    else
        md5_->update(data, size);
}

bool FileSink::open() {
    if (!file_.open(path_, platform::OwnFile::Open::kEmpty)) {
        LOG_WARNING << "Failed to open file " << path_;
        failed_ = true;
    }
    return !failed_;
}

bool FileSink::openToResume(std::uint64_t kept) {
    if (!file_.open(path_, platform::OwnFile::Open::kExisting)) {
        LOG_WARNING << "Failed to open file " << path_;
        failed_ = true;
        return false;
    }
    // Anything after the kept bytes is dropped before the rest is written; a file that
    // shrank since it was looked at has nothing to resume.
    std::uint64_t size = 0;
    // Back to the start, because the kept bytes must pass through the digest before any new ones
    // do.
    bool ok = file_.size(size) && size >= kept && file_.truncate(kept) && file_.seek(0);
    std::uint64_t read = 0;
    std::vector<char> buffer(kReadChunk);
    while (ok && read < kept) {
        const long long got =
            file_.read(buffer.data(), std::min<std::uint64_t>(buffer.size(), kept - read));
        // Zero means the file ended before the kept bytes were all read, which fails like a read
        // error.
        ok = got > 0;
        if (ok) {
            hash(buffer.data(), static_cast<std::size_t>(got));
            read += static_cast<std::uint64_t>(got);
        }
    }
    if (!ok || !file_.seek(kept)) {
        LOG_WARNING << "Failed to read the partial file " << path_;
        file_.close();
        failed_ = true;
        return false;
    }
    kept_ = fileBytes_ = kept;
    return true;
}

bool FileSink::openForRange(const net::ByteRange& range) {
    // begin and write rely on this check: they use maxFileBytes_ unchecked for a range, and last +
    // 1 cannot overflow.
    if (!maxFileBytes_ || range.first > range.last || range.last >= *maxFileBytes_) {
        LOG_WARNING << "a range outside its file";
        failed_ = true;
        return false;
    }
    if (!file_.open(path_, platform::OwnFile::Open::kExisting) || !file_.seek(range.first)) {
        LOG_WARNING << "Failed to open file " << path_;
        file_.close();
        failed_ = true;
        return false;
    }
    range_ = range;
    // The position counts from the file's start, not the range's; fileBytes() subtracts
    // range.first again.
    fileBytes_ = range.first;
    return true;
}

bool FileSink::startOver() {
    file_.close();
    range_.reset();
    // The result is dropped: the digest has already taken in the kept bytes, which are not part of
    // the new body.
    if (sha256_)
        sha256_->finishHex();
    else
        md5_->finishHex();
    kept_ = fileBytes_ = 0;
    return open();
}

bool FileSink::begin(long httpCode, const std::string& contentRange) {
    begun_ = true;
    if (httpCode == 200) {
        if (range_) {
            // The file holds what the other worker writes: nothing of this body goes in.
            LOG_WARNING << "the server sent the whole file, not the range asked for: refused";
            rangeIgnored_ = true;
            failed_ = true;
            return false;
        }
        if (kept_ > 0) {
            LOG_INFO << "the server sent the whole file, not the rest asked for: starting over";
            return startOver();
        }
        return true;
    }
    if (httpCode == 206) {
        // A range must match in full, so 100..199 of 1000 bytes needs "bytes 100-199/1000". After
        // 500 kept bytes only the start is compared, so "bytes 500-999/1000" passes. With neither,
        // a 206 is refused.
        if (range_ ? contentRange == contentRangeOf(*range_, *maxFileBytes_)
                   : kept_ > 0 && rangeStartsAt(contentRange, kept_))
            return true;
        LOG_WARNING << "refused a partial answer for another range than asked: "
                    << (contentRange.empty() ? "none" : contentRange);
        keepable_ = false;
        failed_ = true;
        return false;
    }
    // The range cannot be given: what the file holds is of no use to this content.
    if (httpCode == 416)
        keepable_ = false;
    // The transfer runs on and failed_ stays false, so close() can still succeed; the caller has
    // to look at the status.
    dropBody_ = true;
    return true;
}

bool FileSink::write(const char* data, std::size_t size) {
    if (failed_)
        return false;
    if (dropBody_)
        return true;
    // For 100..199 with 60 bytes written, fileBytes_ is 160 and 199 + 1 - 160 = 40 bytes are left.
    // A longer chunk is refused whole, not cut.
    if (range_ && size > range_->last + 1 - fileBytes_) {
        LOG_ERROR << "refused a body longer than the range asked for";
        failed_ = true;
        return false;
    }
    // Compared by subtraction, since adding size to fileBytes_ could overflow.
    if (maxFileBytes_ && size > *maxFileBytes_ - fileBytes_) {
        LOG_ERROR << "refused a file longer than " << *maxFileBytes_ << " bytes";
        failed_ = true;
        return false;
    }
    if (!file_.write(data, size)) {
        diskFull_ = platform::lastWriteFailedForRoom();
        LOG_WARNING << "Failed to write file " << path_ << (diskFull_ ? ": the disk is full" : "");
        // Most likely a full disk: the partial file goes, to give its room back.
        keepable_ = false;
        failed_ = true;
        return false;
    }
    // A range's bytes are checked by their chunks: only a whole file is hashed here.
    if (!range_)
        hash(data, size);
    fileBytes_ += size;
    return true;
}

bool FileSink::close() {
    if (!file_.isOpen())
        return false;
    // After an earlier failure a failed close is not logged again, and diskFull_ keeps what that
    // failure set.
    if (!file_.close() && !failed_) {
        diskFull_ = platform::lastWriteFailedForRoom();
        LOG_WARNING << "Failed to write file " << path_ << (diskFull_ ? ": the disk is full" : "");
        keepable_ = false;
        failed_ = true;
    }
    return !failed_;
}

std::string FileSink::digestHex() {
    return sha256_ ? sha256_->finishHex() : md5_->finishHex();
}
