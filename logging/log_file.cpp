/*
 * Appends time-stamped lines to a log file that is opened on the first write. One mutex guards the
 * handle and the byte count; the methods ending in Locked expect the caller to hold it. When the
 * count reaches the limit, the file is shifted into a numbered series and a new one is started.
 */
#include "logging/log_file.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include "logging/log_system.h"

namespace logging {
namespace {

std::filesystem::path numbered(const std::filesystem::path& file, int index) {
    std::filesystem::path name = file;  // stays a path: no narrow round trip of its text
    name += "." + std::to_string(index);
    return name;
}

}  // namespace

void formatTimestamp(char (&buffer)[32]) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    utcTime(seconds, utc);
    // The date takes 19 characters and the suffix 5, which fits the 32-byte buffer with its NUL.
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(buffer + length, sizeof buffer - length, ".%03dZ", static_cast<int>(millis));
}

LogFile::LogFile(std::filesystem::path folder, std::uint64_t rotateBytes, int keptFiles)
    : folder_(std::move(folder)), rotateBytes_(rotateBytes), keptFiles_(keptFiles) {}

LogFile::~LogFile() {
    if (file_)
        std::fclose(file_);
}

bool LogFile::openLocked() {
    if (file_)
        return true;
    if (failed_ || folder_.empty())
        return false;
    std::error_code error;
    // The error is ignored here, since a folder that could not be made shows up as a failed open.
    std::filesystem::create_directories(folder_, error);
    file_ = openForAppend(folder_ / "updater.log");
    if (!file_) {
        failed_ = true;
        return false;
    }
    size_ = static_cast<std::uint64_t>(std::ftell(file_));
    return true;
}

void LogFile::rotateLocked() {
    // Closed before the renames, because Windows refuses to rename a file held open this way.
    std::fclose(file_);
    file_ = nullptr;
    const auto current = folder_ / "updater.log";
    std::error_code error;
    std::filesystem::remove(numbered(current, keptFiles_), error);
    // Counts down so that each target name is already free. With three kept files, .3 is removed,
    // .2 becomes .3, then .1 becomes .2. Missing numbers only set the ignored error.
    for (int i = keptFiles_ - 1; i >= 1; --i)
        std::filesystem::rename(numbered(current, i), numbered(current, i + 1), error);
    std::filesystem::rename(current, numbered(current, 1), error);
    openLocked();
}

void LogFile::append(std::string_view text) noexcept {
    try {
        char stamp[32];
        formatTimestamp(stamp);
        std::lock_guard<std::mutex> guard(lock_);
        if (!openLocked())
            return;
        // The view need not end in a NUL, so its length is passed as the precision.
        const int written =
            std::fprintf(file_, "%s %.*s\n", stamp, static_cast<int>(text.size()), text.data());
        if (written > 0)
            size_ += static_cast<std::uint64_t>(written);
        std::fflush(file_);
        // Tested after writing, so a line is never split and the file may pass the limit by part
        // of one.
        if (size_ >= rotateBytes_)
            rotateLocked();
    } catch (...) {
        // Nothing crosses the library's C interface.
    }
}

void LogFile::flush() noexcept {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_)
        std::fflush(file_);
}

}  // namespace logging
