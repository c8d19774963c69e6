#pragma once
// Log lines kept in memory while no logging library is loaded, so that a run that loads one
// late (from the installation it has just made up to date) or never still leaves its whole
// log. Bounded: past kMaxBytes only the number of lines left out is kept. Not thread-safe:
// its owner locks.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class PendingLog {
public:
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    enum class Kind { kLine, kTitle };
    struct Entry {
        Kind kind;
        std::string text;
        std::chrono::system_clock::time_point time;
    };

    void keep(Kind kind, std::string_view text);

    // Everything kept, in order, and how many lines were left out; both are reset.
    std::vector<Entry> take(std::size_t& dropped);

private:
    std::vector<Entry> entries_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
};

// The line that says how many were left out.
std::string droppedLinesNote(std::size_t dropped);

// The line before kept lines that the updater writes itself: no library ever took them.
inline constexpr const char* kKeptLinesNote =
    "no logging library was loaded: the lines of this run follow as they were kept";

// "2026-12-15T04:45:41.123Z": UTC with milliseconds, as the logging library stamps lines.
std::string utcTimestamp(std::chrono::system_clock::time_point time);

// Appends kKeptLinesNote and the entries to file as the logging library writes lines
// ("<time> <text>", a title as "======== <title> ========"), creating its folder. False
// when it cannot be written.
bool appendPendingLines(const std::filesystem::path& file,
                        const std::vector<PendingLog::Entry>& entries, std::size_t dropped);

}  // namespace app
