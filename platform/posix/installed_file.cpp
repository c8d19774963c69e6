#include "platform/installed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

InstalledFileReader::~InstalledFileReader() {
    close();
}

void InstalledFileReader::close() {
    if (native_ >= 0)
        ::close(static_cast<int>(native_));
    native_ = -1;
}

bool InstalledFileReader::open(const std::filesystem::path& path) {
    close();
    // O_NOFOLLOW: a final link is not the installed file; O_NONBLOCK: a FIFO put there does
    // not wait for a writer. What was opened is checked by its descriptor.
    const int descriptor =
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    native_ = descriptor;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close();
        return false;
    }
    return true;
}

long long InstalledFileReader::read(char* buffer, std::size_t size) {
    if (native_ < 0)
        return -1;
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(native_), buffer, size);
        if (count < 0 && errno == EINTR)
            continue;
        return count;
    }
}

bool InstalledFileReader::seek(std::uint64_t offset) {
    return native_ >= 0 &&
           ::lseek(static_cast<int>(native_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

}  // namespace platform
