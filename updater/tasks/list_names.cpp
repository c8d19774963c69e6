#include "updater/tasks/list_names.h"

#include <string>
#include <vector>

#include "app/log.h"
#include "updater/tasks/install_path.h"

namespace updater::tasks {

bool acceptListNames(const UpdateList& list) {
    std::vector<std::string> names;
    names.reserve(list.files.size());
    for (const FileEntry& entry : list.files)
        names.push_back(entry.filename);
    if (std::string duplicate; findDuplicateName(names, duplicate)) {
        LOG_ERROR << "the file list names a file twice: " << duplicate;
        return false;
    }
    if (std::string reserved; findReservedName(names, reserved)) {
        LOG_ERROR << "the file list names a file of the updater's own: " << reserved;
        return false;
    }
    return true;
}

}  // namespace updater::tasks
