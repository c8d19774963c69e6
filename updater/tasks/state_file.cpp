#include "updater/tasks/state_file.h"

#include <fstream>
#include <system_error>

namespace updater::tasks {

bool writeStateFile(const std::filesystem::path& target, const std::string& text) {
    // A leftover of a crash between the write and the rename ends in ".remove", which the
    // next start sweeps away.
    std::filesystem::path temporary = target;
    temporary += ".new.remove";
    std::error_code ignored;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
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
