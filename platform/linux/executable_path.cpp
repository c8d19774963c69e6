/*
 * Resolves the /proc/self/exe link; passing an error_code makes failure an empty path, not an
 * exception.
 */
#include "platform/executable_path.h"

#include <system_error>

namespace platform {

std::filesystem::path executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace platform
