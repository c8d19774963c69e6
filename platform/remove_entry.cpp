#include "platform/remove_entry.h"

#include <system_error>

#include "platform/file_names.h"

namespace platform {

bool removeEntry(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // entryKind, not the runtime's status: on Windows that takes a junction for a folder,
    // and walking into it would remove what it leads to.
    const EntryKind kind = entryKind(path);
    if (kind == EntryKind::kMissing)
        return true;
    if (kind == EntryKind::kOther && fs::is_directory(fs::symlink_status(path, error)))
        for (fs::directory_iterator child(path, error), end; !error && child != end;
             child.increment(error))
            removeEntry(child->path());
    fs::remove(path, error);
    return entryKind(path) == EntryKind::kMissing;
}

}  // namespace platform
