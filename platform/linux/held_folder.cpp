#include "platform/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace platform {

HeldFolder::~HeldFolder() {
    release();
}

void HeldFolder::release() {
    if (native_ >= 0)
        ::close(static_cast<int>(native_));
    native_ = -1;
    path_.clear();
}

bool HeldFolder::hold(const std::filesystem::path& folder) {
    release();
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // The descriptor's own name leads to the folder only where /proc is mounted: the same
    // folder (device and inode) seen through it and through the descriptor.
    const std::filesystem::path own = "/proc/self/fd/" + std::to_string(descriptor);
    struct stat opened {};
    struct stat named {};
    if (::fstat(descriptor, &opened) != 0 || ::stat(own.c_str(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        ::close(descriptor);
        return false;
    }
    native_ = descriptor;
    path_ = own;
    return true;
}

}  // namespace platform
