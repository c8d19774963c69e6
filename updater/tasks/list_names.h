#pragma once
// The file list's names taken together: what makes a whole list unfit to install, however
// well each name resolves on its own. Any thread.

#include "net/update_list.h"

namespace updater::tasks {

// False (logged, one line) for a list that names one file twice (two entries would race each
// other's downloads and never both finish) or names a file the updater makes or sweeps itself
// (its lock file, a temporary download: the updater's own work would replace or delete it).
// Such a list is as unreadable as a malformed one.
bool acceptListNames(const UpdateList& list);

}  // namespace updater::tasks
