#include "updater/tasks/remove_old_files_task.h"

#include <system_error>

#include "app/log.h"
#include "platform/file_names.h"
#include "platform/narrow_names.h"

namespace fs = std::filesystem;

bool RemoveOldFilesTask::execute() {
    removeFiles(folder_);
    return true;
}

namespace {

// The folder in double quotes; a quote or an ampersand inside is preceded by an ampersand.
// False for a folder without a narrow form of its name.
bool quoted(const fs::path& path, std::string& text) {
    std::string narrow;
    if (!platform::narrowFromPath(path, narrow))
        return false;
    text = "\"";
    for (char c : narrow) {
        if (c == '"' || c == '&')
            text += '&';
        text += c;
    }
    text += '"';
    return true;
}

// Compared in the system's own form of names: a user's file whose name has no narrow form is
// still looked at, never converted.
bool endsWith(const fs::path& path, const std::string& suffix) {
    const fs::path::string_type& name = path.native();
    const fs::path::string_type tail = fs::path(suffix).native();
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void RemoveOldFilesTask::removeFiles(const fs::path& dir) {
    std::error_code error;
    if (!fs::exists(fs::status(dir, error)) || error)
        return;
    fs::directory_iterator entry(dir, error);
    if (error) {
        std::string text;
        BRUMEWELL_LOG_AS(app::LogLevel::Error, "RemoveOldFilesTask::removeFiles")
            << "no access rights? " << (quoted(dir, text) ? text : "bad codepage!");
        return;
    }
    for (const fs::directory_iterator end; entry != end;) {
        std::error_code statusError;
        // Links are not followed: a link to elsewhere must not lead the walk out of the folder.
        if (entry->is_directory(statusError) && !platform::isLink(entry->path())) {
            removeFiles(entry->path());
        } else if (endsWith(entry->path(), suffix_)) {
            fs::remove(entry->path(), statusError);
        }
        entry.increment(error);
        if (error)
            break;
    }
}
