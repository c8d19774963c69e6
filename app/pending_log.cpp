#include "app/pending_log.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace app {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian): no C library call, so no
// shared state of gmtime and no system difference.
void civilFromDays(std::int64_t days, int& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

void PendingLog::keep(Kind kind, std::string_view text) {
    if (bytes_ + text.size() > kMaxBytes) {
        ++dropped_;
        return;
    }
    bytes_ += text.size();
    entries_.push_back({kind, std::string(text), std::chrono::system_clock::now()});
}

std::vector<PendingLog::Entry> PendingLog::take(std::size_t& dropped) {
    dropped = dropped_;
    dropped_ = 0;
    bytes_ = 0;
    std::vector<Entry> entries;
    entries.swap(entries_);
    return entries;
}

std::string droppedLinesNote(std::size_t dropped) {
    return std::to_string(dropped) +
           " log lines of the time before the logging library was loaded were left out";
}

std::string utcTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto millis = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const std::int64_t seconds = millis >= 0 ? millis / 1000 : (millis - 999) / 1000;
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const auto secondOfDay = static_cast<int>(seconds - days * 86400);
    int year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", year, month, day,
                  secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60,
                  static_cast<int>(millis - seconds * 1000));
    return text;
}

bool appendPendingLines(const std::filesystem::path& file,
                        const std::vector<PendingLog::Entry>& entries, std::size_t dropped) {
    if (file.empty() || (entries.empty() && dropped == 0))
        return false;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << utcTimestamp(std::chrono::system_clock::now()) << ' ' << kKeptLinesNote << '\n';
    for (const PendingLog::Entry& entry : entries) {
        out << utcTimestamp(entry.time) << ' ';
        if (entry.kind == PendingLog::Kind::kTitle) {
            out << "======== " << entry.text << " ========\n";
        } else {
            out << entry.text << '\n';
        }
    }
    if (dropped > 0)
        out << utcTimestamp(std::chrono::system_clock::now()) << ' ' << droppedLinesNote(dropped)
            << '\n';
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace app
