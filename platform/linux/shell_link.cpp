/*
 * Writes a shortcut as a desktop entry file. setPath only remembers the target and save turns it
 * into a new file, so setPath has to come first: save fails while the target is empty.
 */
#include "platform/shell_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/desktop_entry.h"

namespace platform {
namespace {

constexpr mode_t kEntryMode = 0755;  // desktops start only entries marked executable

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    // write may take less than it is offered: if 60 of 100 bytes go out, done becomes 60 and the
    // next round offers the other 40. An interrupted call is repeated, while a result of zero ends
    // the loop as a failure.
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

class DesktopEntry final : public ShellLink {
public:
    bool setPath(const std::filesystem::path& target) override {
        target_ = target;
        return !target_.empty();
    }

    bool save(const std::filesystem::path& linkPath) override {
        if (target_.empty())
            return false;
        // O_EXCL and O_NOFOLLOW: an existing file or link is never written through.
        const int fd = ::open(linkPath.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kEntryMode);
        if (fd < 0)
            return false;
        // The umask cuts the mode given to open, for example 0755 to 0700 under 077, so fchmod
        // sets it once more.
        const bool written = ::fchmod(fd, kEntryMode) == 0 &&
                             writeAll(fd, desktopEntryText(target_, linkPath.stem().string()));
        // Closed whether or not the writing worked; the result counts because some file systems
        // report a write error only here.
        const bool closed = ::close(fd) == 0;
        if (written && closed)
            return true;
        // A half-written entry would block every later attempt: remove it.
        ::unlink(linkPath.c_str());
        return false;
    }

private:
    std::filesystem::path target_;
};

}  // namespace

std::unique_ptr<ShellLink> ShellLink::create() {
    return std::make_unique<DesktopEntry>();
}

std::filesystem::path shortcutFileName(std::string_view baseName) {
    return std::string(baseName) + ".desktop";
}

}  // namespace platform
