/*
 * Parses a small text file into a map from branch name to record, and writes that map back.
 * Reading and writing both go through readRecords, which accepts the file whole or not at all: one
 * bad line makes a read answer none and a write start from an empty map. A write reads, changes
 * and rewrites the file with no lock of its own, so writers must not overlap. Published times are
 * not compared here; a new record replaces the old one even if it is older.
 */
#include "updater/tasks/published_state.h"

#include <charconv>
#include <map>
#include <sstream>

#include "app/log.h"
#include "platform/small_file.h"
#include "updater/tasks/state_file.h"

namespace updater::tasks {
namespace {

namespace fs = std::filesystem;

// Room for many branches; a larger file is not one the updater wrote.
constexpr std::size_t kMaxStateBytes = 64 * 1024;

using Records = std::map<std::string, InstalledRecord>;

// A whole decimal number filling [from, to).
bool readNumber(const char* from, const char* to, std::uint64_t& value) {
    const auto [at, error] = std::from_chars(from, to, value);
    // Rejects trailing characters ("12x") and values past 64 bits; from_chars itself takes no sign
    // or leading blank.
    return from != to && error == std::errc() && at == to;
}

// The lines of the file; false when it is there but is not what this file writes.
bool readRecords(const fs::path& folder, Records& records) {
    std::string text;
    const platform::SmallFileResult result =
        platform::readSmallFile(folder / kPublishedStateFileName, kMaxStateBytes, text);
    if (result == platform::SmallFileResult::kMissing)
        return true;
    if (result != platform::SmallFileResult::kRead)
        return false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos || space + 1 == line.size())
            return false;
        const std::size_t colon = line.find(':');
        const char* end = line.data() + space;
        // A colon counts only before the first space: "1700:12 main" has a version, "1700 a:b" has
        // none. With no colon, npos exceeds any space.
        const char* timeEnd = colon < space ? line.data() + colon : end;
        InstalledRecord record;
        if (!readNumber(line.data(), timeEnd, record.published))
            return false;
        if (timeEnd != end) {
            std::uint64_t version = 0;
            if (!readNumber(timeEnd + 1, end, version))
                return false;
            record.version = version;
        }
        records[line.substr(space + 1)] = record;
    }
    // A last line without its newline may be cut short, so it is refused; records is already
    // filled by then, and callers must discard it.
    return text.empty() || text.back() == '\n';
}

}  // namespace

std::optional<InstalledRecord> readInstalledRecord(const fs::path& folder,
                                                   const std::string& branch) {
    Records records;
    if (!readRecords(folder, records)) {
        LOG_WARNING << "the record of the installed release is unreadable; taken as none";
        return std::nullopt;
    }
    const auto found = records.find(branch);
    if (found == records.end())
        return std::nullopt;
    return found->second;
}

bool writeInstalledRecord(const fs::path& folder, const std::string& branch,
                          const InstalledRecord& record) {
    // A line break would split the record, and an empty name would make a line that readRecords
    // refuses, losing every branch.
    if (branch.empty() || branch.find_first_of("\r\n") != std::string::npos) {
        LOG_ERROR << "the record of the installed release cannot name this branch";
        return false;
    }
    Records records;
    if (!readRecords(folder, records))
        records.clear();  // rewritten whole, with this branch only
    records[branch] = record;
    std::ostringstream text;
    for (const auto& [name, line] : records) {
        text << line.published;
        if (line.version)
            text << ':' << *line.version;
        text << ' ' << name << '\n';
    }
    if (!writeStateFile(folder / kPublishedStateFileName, text.str())) {
        LOG_ERROR << "cannot write the record of the installed release";
        return false;
    }
    return true;
}

}  // namespace updater::tasks
