#include "updater/tasks/remove_old_files_task.h"

#include <system_error>

#include "app/log.h"
#include "platform/file_names.h"

namespace fs = std::filesystem;

bool RemoveOldFilesTask::execute() {
    removeFiles(folder_);
    return true;
}

namespace {

// The folder in double quotes; a quote or an ampersand inside is preceded by an ampersand.
std::string quoted(const fs::path& path) {
    std::string text = "\"";
    for (char c : path.string()) {
        if (c == '"' || c == '&')
            text += '&';
        text += c;
    }
    return text + "\"";
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void RemoveOldFilesTask::removeFiles(const fs::path& dir) {
    std::error_code error;
    if (!fs::exists(fs::status(dir, error)) || error)
        return;
    fs::directory_iterator entry(dir, error);
    if (error) {
        BRUMEWELL_LOG_AS(app::LogLevel::Error, "RemoveOldFilesTask::removeFiles")
            << "no access rights? " << quoted(dir);
        return;
    }
    for (const fs::directory_iterator end; entry != end;) {
        std::error_code statusError;
        // Links are not followed: a link to elsewhere must not lead the walk out of the folder.
        if (entry->is_directory(statusError) && !platform::isLink(entry->path())) {
            removeFiles(entry->path());
        } else if (endsWith(entry->path().string(), suffix_)) {
            fs::remove(entry->path(), statusError);
        }
        entry.increment(error);
        if (error)
            break;
    }
}
