/*
 * Holds an exclusive flock through one descriptor for as long as the TreeLock lives. The kernel
 * drops the lock when the process ends, even if killed, so a lock file left on disk does not mean
 * the tree is locked.
 */
#include "tools/publish/tree_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace publish {

TreeLock::~TreeLock() {
    if (descriptor_ >= 0)
        close(descriptor_);  // releases the lock
}

bool TreeLock::acquire(const std::filesystem::path& lockFile, bool wait, Failure& failure,
                       std::ostream* notice) {
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor and holding
    // the lock on.
    descriptor_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor_ < 0)
        return failure.set(ExitCode::Io, "cannot open the lock " + lockFile.string() + ": " +
                                             std::strerror(errno));
    // Tried without blocking first, so the notice appears only when there really is a wait.
    int result = flock(descriptor_, LOCK_EX | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK && wait) {
        if (notice)
            *notice << "waiting for another brumewell-publish to finish with this tree ("
                    << lockFile.string() << ")" << std::endl;
        do {
            // A signal can interrupt the blocking call; it is then simply repeated.
            result = flock(descriptor_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
    }
    if (result == 0)
        return true;
    const int error = errno;
    close(descriptor_);
    // Keeps the destructor from closing a number that may have been reused by then.
    descriptor_ = -1;
    if (error == EWOULDBLOCK)
        return failure.set(ExitCode::Locked, "another brumewell-publish is writing this tree (" +
                                                 lockFile.string() +
                                                 "); try again later, or leave out --no-wait");
    return failure.set(ExitCode::Io,
                       "cannot lock " + lockFile.string() + ": " + std::strerror(error));
}

}  // namespace publish
