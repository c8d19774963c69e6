#pragma once
// A response sink that writes the body into a file while computing its MD5, so a download
// of any size takes the same small amount of memory.

#include <filesystem>
#include <fstream>
#include <string>

#include "net/md5.h"
#include "net/response_sink.h"

class FileSink final : public ResponseSink {
public:
    explicit FileSink(std::filesystem::path path);

    // Creates or truncates the file; logs and answers false when it cannot be opened.
    bool open();

    // Writes and hashes one chunk; logs the first failure and answers false from then on.
    bool write(const char* data, std::size_t size) override;

    // Flushes and closes; false when any write failed or the file could not be finished.
    bool close();

    // MD5 of every byte written; call once, after close().
    std::string md5Hex() { return md5_.finishHex(); }

    const std::filesystem::path& path() const { return path_; }

private:
    const std::filesystem::path path_;
    std::ofstream file_;
    net::Md5 md5_;
    bool failed_ = false;
};
