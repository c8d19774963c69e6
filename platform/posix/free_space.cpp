#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include "app/log.h"

namespace platform {

bool freeSpace(const std::filesystem::path& folder, std::uint64_t& bytes) {
    struct statvfs status {};
    int result = 0;
    do {
        result = ::statvfs(folder.c_str(), &status);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        LOG_WARNING << "statvfs failed: " << std::strerror(error) << " (" << error << ")";
        return false;
    }
    // f_bavail, not f_bfree: the blocks kept for root are not the updater's to use.
    bytes =
        static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
    return true;
}

}  // namespace platform
