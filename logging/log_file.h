#pragma once
// The file behind the logging library: time-stamped lines appended to updater.log, rotated
// by size. Thread-safe; never throws; drops lines it cannot write.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace logging {

class LogFile {
public:
    LogFile(std::filesystem::path folder, std::uint64_t rotateBytes, int keptFiles);
    ~LogFile();

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void append(std::string_view text) noexcept;
    void flush() noexcept;

private:
    bool openLocked();
    void rotateLocked();

    const std::filesystem::path folder_;
    const std::uint64_t rotateBytes_;
    const int keptFiles_;
    std::mutex lock_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    bool failed_ = false;  // stays silent after the folder or file could not be opened
};

// "2026-12-15T04:45:41.123Z", UTC with milliseconds.
void formatTimestamp(char (&buffer)[32]);

}  // namespace logging
