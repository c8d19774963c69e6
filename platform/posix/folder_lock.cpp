/*
 * Guards a folder with an exclusive flock on a file inside it, held until release() or the
 * destructor. The lock is the open descriptor, not the file, which stays on disk afterwards.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FolderLock::~FolderLock() {
    release();
}

FolderLock::Result FolderLock::tryLock(const std::filesystem::path& folder) {
    // An earlier lock goes first, so after a failed attempt this object holds nothing.
    release();
    const std::filesystem::path file = folder / kFolderLockFileName;
    // O_NOFOLLOW: a link planted under the lock file's name is not followed.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return Result::kUnavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may change errno.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::kHeldElsewhere : Result::kUnavailable;
    }
    handle_ = fd;
    return Result::kLocked;
}

void FolderLock::release() {
    if (handle_ == kNone)
        return;
    ::close(static_cast<int>(handle_));  // ends the flock
    handle_ = kNone;
}

}  // namespace platform
