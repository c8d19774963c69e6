#pragma once
// The file list's names taken together: what makes a whole list unfit to install, however
// well each name resolves on its own. Any thread.

#include <string>
#include <vector>

#include "net/update_list.h"

namespace updater::tasks {

// The first pair of names (a file or one of its folders) that differ only in case, as
// "a and B"; empty when there is none. Letters are compared as the system's file names
// compare them when case is ignored (platform::lowerCaseLetter). The publisher refuses such a
// release by the same rule.
std::string caseCollision(const std::vector<std::string>& names);

// False (logged, one line) for a list that names one file twice (two entries would race each
// other's downloads and never both finish), or two that differ only in case (one file on a
// case-blind file system, as every Windows folder and a FAT stick are: the installation would
// end with one content under both names, whichever came last) or names a file the updater makes or
// sweeps itself (its lock file, a temporary download: the updater's own work would replace or
// delete it). Such a list is as unreadable as a malformed one.
bool acceptListNames(const UpdateList& list);

}  // namespace updater::tasks
