/*
 * Keeps a small text file of branch names and times, read and rewritten as a whole. Reading and
 * writing both go through one strict parser that fills a map, so a single bad line makes the whole
 * file count as unreadable. A reader then reports no time, while a writer starts again from an
 * empty map. Nothing is cached between calls, and no lock is taken here.
 */
#include "updater/tasks/published_state.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "app/log.h"
#include "platform/small_file.h"

namespace updater::tasks {
namespace {

namespace fs = std::filesystem;

// Room for many branches; a larger file is not one the updater wrote.
constexpr std::size_t kMaxStateBytes = 64 * 1024;

using Records = std::map<std::string, std::uint64_t>;

// The lines of the file; false when it is there but is not what this file writes.
bool readRecords(const fs::path& folder, Records& records) {
    std::string text;
    const platform::SmallFileResult result =
        platform::readSmallFile(folder / kPublishedStateFileName, kMaxStateBytes, text);
    // A missing file is a success with no records, so a first write starts from an empty map.
    if (result == platform::SmallFileResult::kMissing)
        return true;
    if (result != platform::SmallFileResult::kRead)
        return false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        std::uint64_t value = 0;
        const char* end = line.data() + (space == std::string::npos ? line.size() : space);
        const auto [at, error] = std::from_chars(line.data(), end, value);
        // The name starts after the first space and may hold more: "120 my branch" gives 120 and
        // "my branch". "12x main" fails because parsing stops at the x, before the space.
        if (space == std::string::npos || space == 0 || error != std::errc() || at != end ||
            space + 1 == line.size())
            return false;
        records[line.substr(space + 1)] = value;
    }
    // getline also accepts a last line without its newline, so "120 main" cut to "120 ma" would
    // otherwise pass as another branch.
    return text.empty() || text.back() == '\n';
}

}  // namespace

std::optional<std::uint64_t> readInstalledPublished(const fs::path& folder,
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

bool writeInstalledPublished(const fs::path& folder, const std::string& branch,
                             std::uint64_t published) {
    // Either name would spoil the file for every branch: a line break splits the record, and an
    // empty name leaves a line that readRecords rejects.
    if (branch.empty() || branch.find_first_of("\r\n") != std::string::npos) {
        LOG_ERROR << "the record of the installed release cannot name this branch";
        return false;
    }
    Records records;
    if (!readRecords(folder, records))
        records.clear();  // rewritten whole, with this branch only
    // The times are not compared: a lower one replaces a higher one too.
    records[branch] = published;
    const fs::path target = folder / kPublishedStateFileName;
    // A leftover of a crash between the write and the rename ends in ".remove", which the
    // next start sweeps away.
    fs::path temporary = target;
    temporary += ".new.remove";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        for (const auto& [name, time] : records)
            file << time << ' ' << name << '\n';
        // Closing flushes what is still buffered, so the check below also catches a write that
        // fails only then.
        file.close();
        if (!file) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            LOG_ERROR << "cannot write the record of the installed release";
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        LOG_ERROR << "cannot write the record of the installed release: " << error.message();
        return false;
    }
    return true;
}

}  // namespace updater::tasks
