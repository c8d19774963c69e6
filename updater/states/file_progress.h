#pragma once

namespace updater::states {

// Where one listed file stands in the run. The file check sets the two needs; the file's
// download or removal sets done.
struct FileProgress {
    bool done = false;
    bool needsDownload = true;
    bool needsRemove = false;
};

}  // namespace updater::states
