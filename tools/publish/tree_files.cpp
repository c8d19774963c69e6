/*
 * Creates folders and files with fixed modes and moves finished files to their final names, using
 * POSIX calls. The usual path is writeTemporaryText, which gets its file from createTemporary,
 * then flushToDisk where a crash matters, then putInPlace for the rename. A function that fails
 * removes the temporary file it was working on, and saves errno before the clean-up calls can
 * change it.
 */
#include "tools/publish/tree_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace publish {

namespace fs = std::filesystem;

std::string systemError(int error) {
    return std::strerror(error);
}

bool makeFolders(const fs::path& folder, Failure& failure) {
    std::error_code code;
    if (fs::is_directory(folder, code))
        return true;
    // Parents first: for /srv/tree/a/b with only /srv there, tree, a and b are made in that order.
    // The root is its own parent, which ends the recursion.
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !makeFolders(folder.parent_path(), failure))
        return false;
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return failure.set(ExitCode::Io,
                           "cannot create " + folder.string() + ": " + systemError(errno));
    // mkdir's mode passes through the umask; the served tree must be readable by the server.
    if (chmod(folder.c_str(), 0755) != 0)
        return failure.set(ExitCode::Io,
                           "cannot set the mode of " + folder.string() + ": " + systemError(errno));
    return true;
}

int createTemporary(const fs::path& temporaries, fs::path& path, Failure& failure) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Process id and counter give names such as 4711-1.part, then 4711-2.part; the atomic
        // counter keeps threads apart. O_EXCL refuses a name left by an earlier process with the
        // same id, and the next attempt takes the next number.
        path = temporaries / (std::to_string(getpid()) + "-" + std::to_string(++counter) + ".part");
        const int descriptor =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (descriptor >= 0) {
            // The umask cuts the mode given to open: with 077 the file would stay 0600 without
            // this call.
            if (fchmod(descriptor, 0644) == 0)
                return descriptor;
            const int error = errno;
            close(descriptor);
            unlink(path.c_str());
            failure.set(ExitCode::Io,
                        "cannot set the mode of " + path.string() + ": " + systemError(error));
            return -1;
        }
        if (errno != EEXIST) {
            failure.set(ExitCode::Io, "cannot create " + path.string() + ": " + systemError(errno));
            return -1;
        }
    }
    failure.set(ExitCode::Io, "cannot create a temporary file in " + temporaries.string());
    return -1;
}

bool writeTemporaryText(const fs::path& temporaries, const std::string& text, fs::path& path,
                        Failure& failure) {
    const int descriptor = createTemporary(temporaries, path, failure);
    if (descriptor < 0)
        return false;
    std::size_t written = 0;
    int error = 0;
    while (written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A write that takes nothing is treated as a full disk; trying again could loop
            // forever.
            error = count < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // close can report a write error that the calls before it did not, but it must not hide an
    // earlier one.
    if (close(descriptor) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        unlink(path.c_str());
        return failure.set(ExitCode::Io,
                           "cannot write " + path.string() + ": " + systemError(error));
    }
    return true;
}

bool putInPlace(const fs::path& temporary, const fs::path& target, Failure& failure) {
    if (!makeFolders(target.parent_path(), failure)) {
        unlink(temporary.c_str());
        return false;
    }
    // rename replaces target in one step, but only within one file system, so the temporary folder
    // must lie on the same one as target.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return failure.set(ExitCode::Io,
                           "cannot put " + target.string() + " in place: " + systemError(error));
    }
    return true;
}

bool flushToDisk(const fs::path& tree, Failure& failure) {
    const int descriptor = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return failure.set(ExitCode::Io,
                           "cannot open " + tree.string() + ": " + systemError(errno));
    // syncfs writes out the whole file system that holds tree, so the files written need not be
    // listed.
    const int result = syncfs(descriptor);
    const int error = errno;
    close(descriptor);
    if (result != 0)
        return failure.set(ExitCode::Io,
                           "cannot write " + tree.string() + " to disk: " + systemError(error));
    return true;
}

void removeTemporaries(const fs::path& temporaries) {
    std::error_code code;
    // Whatever lies here goes, folders included, with no check of who made it; call this only with
    // the tree's lock held.
    for (const fs::directory_entry& entry : fs::directory_iterator(temporaries, code)) {
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

}  // namespace publish
