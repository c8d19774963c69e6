/*
 * Keeps one writer at a time in a tree with flock on a lock file, and turns the paths used for
 * writing back into the names users gave. TreeLock::hold must come before a lock path is built
 * from tree(); it records a path that differs from the name in heldNames, which withTreeNames
 * reads for messages. That list is shared by the whole process and outlives the lock objects.
 */
#include "tools/publish/tree_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace publish {

namespace {

// Each held tree's path of writes and its name. Kept after the lock is gone: a command's
// messages are shown once it has returned.
std::mutex namesLock;
std::vector<std::pair<std::string, std::string>> heldNames;  // guarded by namesLock

// name as it stands inside a JSON string.
std::string jsonEscaped(const std::string& name) {
    std::string escaped;
    for (const char c : name) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20) {
            const char* digits = "0123456789ABCDEF";
            escaped += std::string("\\u00") + digits[byte >> 4] + digits[byte & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string withTreeNames(std::string text, bool inJson) {
    const std::lock_guard<std::mutex> guard(namesLock);
    for (const auto& [held, given] : heldNames) {
        const std::string name = inJson ? jsonEscaped(given) : given;
        // With /proc/self/fd/5 held for /srv/tree, /proc/self/fd/5/files becomes /srv/tree/files.
        for (std::size_t at = text.find(held); at != std::string::npos; at = text.find(held, at)) {
            const std::size_t end = at + held.size();
            // "/proc/self/fd/5" is no part of "/proc/self/fd/51".
            if (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) {
                at = end;
                continue;
            }
            text.replace(at, held.size(), name);
            // Goes on behind the inserted name, so a name that itself contains held is not
            // replaced again without end.
            at += name.size();
        }
    }
    return text;
}

void TreeLock::hold(const std::filesystem::path& tree) {
    tree_ = held_.hold(tree) ? held_.path() : tree;
    if (tree_ == tree)
        return;
    const std::lock_guard<std::mutex> guard(namesLock);
    // A later tree can get a path used before; the entry then takes the newer name, so each path
    // has one name.
    for (auto& [held, name] : heldNames) {
        if (held == tree_.string()) {
            name = tree.string();
            return;
        }
    }
    heldNames.emplace_back(tree_.string(), tree.string());
}

TreeLock::~TreeLock() {
    // Runs before the members are destroyed, so the lock is released while held_ still holds the
    // tree.
    if (descriptor_ >= 0)
        close(descriptor_);  // releases the lock
}

bool TreeLock::acquire(const std::filesystem::path& lockFile, bool wait, Failure& failure,
                       std::ostream* notice) {
    // O_CLOEXEC matters for the lock: a program started by this one would otherwise inherit the
    // descriptor and keep the lock after this process closes it.
    descriptor_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor_ < 0)
        return failure.set(ExitCode::Io, "cannot open the lock " + lockFile.string() + ": " +
                                             std::strerror(errno));
    // Tried without blocking first, so the notice appears only when there is someone to wait for.
    int result = flock(descriptor_, LOCK_EX | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK && wait) {
        if (notice)
            *notice << "waiting for another brumewell-publish to finish with this tree ("
                    << withTreeNames(lockFile.string()) << ")" << std::endl;
        do {
            result = flock(descriptor_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
    }
    if (result == 0)
        return true;
    const int error = errno;
    close(descriptor_);
    // Keeps the destructor from closing the number a second time, when it may already belong to
    // another file.
    descriptor_ = -1;
    if (error == EWOULDBLOCK)
        return failure.set(ExitCode::Locked, "another brumewell-publish is writing this tree (" +
                                                 lockFile.string() +
                                                 "); try again later, or leave out --no-wait");
    return failure.set(ExitCode::Io,
                       "cannot lock " + lockFile.string() + ": " + std::strerror(error));
}

}  // namespace publish
