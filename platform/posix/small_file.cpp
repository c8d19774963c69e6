#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace platform {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

SmallFileResult readSmallFile(const std::filesystem::path& path, std::size_t maxBytes,
                              std::string& content) {
    // The type first, so that a FIFO or a device is never opened at all; the link is
    // followed, as opening it would.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SmallFileResult::kMissing
                                                   : SmallFileResult::kUnreadable;
    if (!S_ISREG(status.st_mode))
        return SmallFileResult::kNotRegular;
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes)
        return SmallFileResult::kTooLarge;
    // O_NONBLOCK: should the name have been swapped for a FIFO since, opening it does not
    // wait for a writer; the descriptor's own type is checked again below.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return errno == ENOENT ? SmallFileResult::kMissing : SmallFileResult::kUnreadable;
    if (::fstat(file.get(), &status) != 0)
        return SmallFileResult::kUnreadable;
    if (!S_ISREG(status.st_mode))
        return SmallFileResult::kNotRegular;
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes)
        return SmallFileResult::kTooLarge;
    // One byte past the bound tells a file that grew since from one that fits.
    std::string text(maxBytes + 1, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::read(file.get(), text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return SmallFileResult::kUnreadable;
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    if (done > maxBytes)
        return SmallFileResult::kTooLarge;
    text.resize(done);
    content = std::move(text);
    return SmallFileResult::kRead;
}

}  // namespace platform
