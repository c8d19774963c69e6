/*
 * Replaces a path's permission bits with mode; errors are dropped, so the caller learns of no
 * failure.
 */
#include "platform/access_mode.h"

#include <system_error>

namespace platform {

void applyAccessMode(const std::filesystem::path& path, unsigned mode) {
    std::error_code error;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode),
                                 std::filesystem::perm_options::replace, error);
}

}  // namespace platform
