#include "updater/tasks/state_file.h"

#include <system_error>

#include "platform/own_file.h"
#include "platform/remove_entry.h"

namespace updater::tasks {

bool writeStateFile(const std::filesystem::path& target, const std::string& text) {
    // A leftover of a crash between the write and the rename ends in ".remove", which the
    // next start sweeps away.
    std::filesystem::path temporary = target;
    temporary += ".new.remove";
    std::error_code ignored;
    // Whatever stands under the temporary name is the updater's own to remove: a link there
    // must not lead the write to a file elsewhere, nor a FIFO make it wait.
    platform::removeEntry(temporary);
    {
        platform::OwnFile file;
        const bool written = file.open(temporary, platform::OwnFile::Open::kEmpty) &&
                             file.write(text.data(), text.size());
        if (!file.close() || !written) {
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace updater::tasks
