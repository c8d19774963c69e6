#pragma once
// A response sink that writes the body into a file while computing its digest, so a download
// of any size takes the same small amount of memory. It can also continue a file that an
// earlier transfer began, after the bytes already there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "net/file_request.h"
#include "net/md5.h"
#include "net/response_sink.h"
#include "net/sha256.h"
#include "platform/own_file.h"

class FileSink final : public ResponseSink {
public:
    // maxFileBytes: the file may not grow beyond it (what it kept plus the body).
    FileSink(std::filesystem::path path, net::DigestKind digest,
             std::optional<std::uint64_t> maxFileBytes = {});

    // Creates or empties the file; logs and answers false when it cannot be opened. Every
    // opening refuses, without waiting and without changing it, what is not a regular file of
    // its own under the name (a FIFO, a link, a second name of a file elsewhere).
    bool open();

    // Keeps the file's first `kept` bytes, hashing them, and writes after them; an answer of
    // the whole file (200) then starts it over. False, logged, when they cannot be read.
    bool openToResume(std::uint64_t kept);

    // Writes bytes range.first..range.last at their place in the existing file (maxFileBytes
    // is then the whole file's size); only a 206 with exactly that Content-Range is taken. A
    // 200 (the whole file) is refused before any of it is written: another thread may be
    // writing other ranges of the same file. The bytes of a range are not hashed (its chunks
    // are checked as they stream, net/chunk_check_sink.h). False, logged, when the file cannot
    // be opened.
    bool openForRange(const net::ByteRange& range);

    // 200 is the whole file (refused for a range); 206 is taken only for a resumed file and a
    // Content-Range that starts where it ends, or for a range and exactly its Content-Range. The
    // body of any other status is no content and is dropped (the request fails on its status).
    bool begin(long httpCode, const std::string& contentRange) override;

    // Writes and hashes one chunk; logs the first failure and answers false from then on.
    bool write(const char* data, std::size_t size) override;

    // Flushes and closes; false when any write failed or the file could not be finished.
    bool close();

    // The digest of every byte of the file; call once, after close().
    std::string digestHex();

    // The file's length, or of a range that came as asked, the bytes it wrote.
    std::uint64_t fileBytes() const { return range_ ? fileBytes_ - range_->first : fileBytes_; }
    // Of openForRange: whether the server answered with the whole file (refused).
    bool rangeIgnored() const { return rangeIgnored_; }
    // Whether a write failed for lack of room.
    bool diskFull() const { return diskFull_; }
    bool begun() const { return begun_; }

    // Whether the file still holds a beginning of the content worth resuming from: false
    // once an answer showed it is not (a range the server cannot give, another range), or the
    // disk refused a write (its room is given back).
    bool keepable() const { return keepable_; }

    const std::filesystem::path& path() const { return path_; }

private:
    void hash(const char* data, std::size_t size);
    bool startOver();

    const std::filesystem::path path_;
    const std::optional<std::uint64_t> maxFileBytes_;
    platform::OwnFile file_;
    std::optional<net::Md5> md5_;
    std::optional<net::Sha256> sha256_;
    std::optional<net::ByteRange> range_;  // asked for, until a 200 replaces it
    std::uint64_t kept_ = 0;               // bytes an earlier transfer left, kept
    std::uint64_t fileBytes_ = 0;          // bytes in the file now (the write position)
    bool begun_ = false;
    bool dropBody_ = false;
    bool keepable_ = true;
    bool failed_ = false;
    bool rangeIgnored_ = false;
    bool diskFull_ = false;
};
