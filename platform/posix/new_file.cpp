#include "platform/posix/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// One open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes now, for the caller to see the result.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

NewFileResult writeNewFile(const std::filesystem::path& base,
                           const std::vector<std::string>& folders, const std::string& name,
                           std::string_view content, mode_t mode, int& error) {
    error = 0;
    Descriptor folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        error = errno;
        return NewFileResult::kFailed;
    }
    for (const std::string& part : folders) {
        if (::mkdirat(folder.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
            error = errno;
            return NewFileResult::kFailed;
        }
        // O_NOFOLLOW: a link in the place of a folder fails here (ELOOP, or ENOTDIR).
        const int next =
            ::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            error = errno;
            return NewFileResult::kFailed;
        }
        folder.reset(next);
    }
    // O_EXCL with O_CREAT: whatever has the name, a dangling link included, is left alone.
    Descriptor file(::openat(folder.get(), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0) {
        error = errno;
        return error == EEXIST ? NewFileResult::kExists : NewFileResult::kFailed;
    }
    // The mode must not depend on the umask.
    const bool written = ::fchmod(file.get(), mode) == 0 && writeAll(file.get(), content);
    if (!written)
        error = errno;
    const bool closed = file.close();
    if (!closed && written)
        error = errno;
    if (written && closed)
        return NewFileResult::kWritten;
    // A half-written file would block every later attempt.
    ::unlinkat(folder.get(), name.c_str(), 0);
    return NewFileResult::kFailed;
}

}  // namespace platform
