/*
 * Checks and makes release ids, reads and numbers history entries, and finds the folders or lists
 * two levels below a root. readHistory works from file names alone and sorts by number;
 * nextHistoryName relies on that order, taking the last entry as the highest. historyFolders and
 * liveLists share one walk that differs in what it accepts and how it treats links. A folder that
 * cannot be opened gives an empty result, not a failure.
 */
#include "tools/publish/release_history.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <system_error>

#include "tools/publish/tree_lock.h"

namespace publish {

namespace fs = std::filesystem;

bool isValidReleaseId(const std::string& id) {
    // With '/' outside the allowed set as well, an id is always a single visible file name.
    if (id.empty() || id.size() > 100 || id.front() == '.')
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '.' || c == '_' || c == '-';
    });
}

std::string timeStampReleaseId() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC and fixed-width fields make the text sort by time. Two calls within one second give the
    // same id.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::vector<HistoryEntry> readHistory(const fs::path& folder) {
    std::vector<HistoryEntry> history;
    std::error_code code;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
        // "<number>.<id>.json"
        const std::string name = entry.path().filename().string();
        // The first dot ends the number, so an id may hold dots itself: "000012.v1.2.json" is
        // number 12 with id "v1.2".
        const std::size_t dot = name.find('.');
        const std::string suffix = ".json";
        // The size test refuses an empty id: "000001..json" has 12 characters, and 6 + 1 + 5 is
        // 12.
        if (dot == std::string::npos || dot == 0 || name.size() <= dot + 1 + suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string number = name.substr(0, dot);
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // A name this tool did not write (a number beyond what it counts to) says nothing
        // of the history's order; every command goes on without it.
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        // UINT_MAX is refused because nextHistoryName adds 1, which would wrap to 0.
        if (error != std::errc() || end != number.data() + number.size() || value == UINT_MAX) {
            std::cerr << "brumewell-publish: warning: skipped "
                      << withTreeNames(entry.path().string())
                      << ": its number is not one of a history entry\n";
            continue;
        }
        history.push_back(
            {value, name.substr(dot + 1, name.size() - dot - 1 - suffix.size()), entry.path()});
    }
    // Compared as numbers, since as text "1000000" would come before "999999".
    std::sort(history.begin(), history.end(),
              [](const HistoryEntry& a, const HistoryEntry& b) { return a.number < b.number; });
    return history;
}

std::string nextHistoryName(const std::vector<HistoryEntry>& history, const std::string& id) {
    char number[16];
    // Six digits is a minimum width, not a limit: after 12 comes "000013", and an empty history
    // starts at "000001".
    std::snprintf(number, sizeof number, "%06u", history.empty() ? 1u : history.back().number + 1);
    return std::string(number) + "." + id + ".json";
}

namespace {

std::vector<fs::path> childrenAtDepthTwo(const fs::path& root, bool folders) {
    std::vector<fs::path> found;
    std::error_code code;
    for (const fs::directory_entry& product : fs::directory_iterator(root, code)) {
        std::error_code inner;
        // A link in the history names something outside the tree: never read nor pruned
        // through. (The served lists are kept as they are: content stays while they name it.)
        if (folders && product.is_symlink(inner))
            continue;
        // A plain file at the first level only sets inner and gives an empty range.
        for (const fs::directory_entry& child : fs::directory_iterator(product.path(), inner)) {
            std::error_code ignored;
            if (folders && child.is_symlink(ignored))
                continue;
            // The extension test leaves out signatures, as "x.json.sig" has the extension ".sig".
            if (folders ? child.is_directory(ignored)
                        : (child.is_regular_file(ignored) && child.path().extension() == ".json"))
                found.push_back(child.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<fs::path> historyFolders(const fs::path& root) {
    return childrenAtDepthTwo(root, true);
}

std::vector<fs::path> liveLists(const fs::path& root) {
    return childrenAtDepthTwo(root, false);
}

}  // namespace publish
