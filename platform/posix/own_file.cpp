#include "platform/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

OwnFile::~OwnFile() {
    close();
}

bool OwnFile::open(const std::filesystem::path& path, Open how) {
    close();
    // O_NOFOLLOW: a final link is not ours; O_NONBLOCK: a FIFO put there fails at once
    // (ENXIO without a reader) instead of waiting for one. Never O_TRUNC: what was opened is
    // emptied only once it is known to be ours alone.
    int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (how == Open::kEmpty)
        flags |= O_CREAT;
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0)
        return false;
    native_ = descriptor;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        (how == Open::kEmpty && ::ftruncate(descriptor, 0) != 0)) {
        const int error = errno;
        close();
        errno = error;
        return false;
    }
    return true;
}

bool OwnFile::size(std::uint64_t& bytes) const {
    struct stat status {};
    if (native_ < 0 || ::fstat(static_cast<int>(native_), &status) != 0)
        return false;
    bytes = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool OwnFile::truncate(std::uint64_t bytes) {
    return native_ >= 0 && ::ftruncate(static_cast<int>(native_), static_cast<off_t>(bytes)) == 0;
}

bool OwnFile::seek(std::uint64_t offset) {
    return native_ >= 0 &&
           ::lseek(static_cast<int>(native_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

long long OwnFile::read(char* buffer, std::size_t size) {
    if (native_ < 0)
        return -1;
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(native_), buffer, size);
        if (count < 0 && errno == EINTR)
            continue;
        return count;
    }
}

bool OwnFile::write(const char* data, std::size_t size) {
    if (native_ < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::write(static_cast<int>(native_), data + done, size - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool OwnFile::close() {
    if (native_ < 0)
        return true;
    const int descriptor = static_cast<int>(native_);
    native_ = -1;
    return ::close(descriptor) == 0;
}

}  // namespace platform
