#pragma once
// A branch's history: every file list published for it, kept under its release id so that
// an earlier one can be made live again.

#include <filesystem>
#include <string>
#include <vector>

namespace publish {

struct HistoryEntry {
    unsigned number = 0;  // counts up from 1 per branch: the order of publishing
    std::string id;
    std::filesystem::path path;
};

// Letters, digits, '.', '_' and '-', at most 100, not starting with '.'.
bool isValidReleaseId(const std::string& id);

// The default release id: the time in UTC, "20261215T235600Z".
std::string timeStampReleaseId();

// The history in folder (historyFolder()), oldest first; empty when there is none. A file
// whose number this tool would not have written is left out, with a warning on stderr.
std::vector<HistoryEntry> readHistory(const std::filesystem::path& folder);

// The file name of the next entry after history.
std::string nextHistoryName(const std::vector<HistoryEntry>& history, const std::string& id);

// Every branch's history folder below root (historyRoot()); links there are left out.
std::vector<std::filesystem::path> historyFolders(const std::filesystem::path& root);

// Every live file list below root (liveListsRoot()).
std::vector<std::filesystem::path> liveLists(const std::filesystem::path& root);

}  // namespace publish
