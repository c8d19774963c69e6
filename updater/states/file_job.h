#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/update_list.h"

namespace updater::states {

// What the run does to one listed file: made once by the file check, then handed on (moved,
// never copied) to the file's download or removal. What the list says of the file is read
// from its entry, shared with the stored list (which never changes once stored).
struct FileJob {
    std::string filename;  // as listed: the model's key for the file, and its name in the log
    std::filesystem::path folder;  // the installation folder the check looked at
    // folder / filename as the check resolved it; empty when the name was refused.
    std::filesystem::path target;
    bool needsDownload = false;
    bool needsRemove = false;
    // The listed entry, for a download; it keeps the list it belongs to alive.
    std::shared_ptr<const FileEntry> entry;
};

// Where the file check hands the jobs with something to do, in list order, once: the run,
// which posts their downloads and removals. Called on the check's pool thread.
using FileJobSink = std::function<void(std::vector<FileJob>)>;

}  // namespace updater::states
