#include "platform/file_names.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>

namespace platform {

// The key is the name itself, so "A" and "a" stay two different files.
std::string fileNameKey(std::string_view name) {
    return std::string(name);
}

char32_t lowerCaseLetter(char32_t point) {
    // The C library's UTF-8 locale, whatever the process's own; ASCII alone where it is
    // missing.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8)
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(point), utf8));
    return point >= 'A' && point <= 'Z' ? point + ('a' - 'A') : point;
}

EntryKind entryKind(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return EntryKind::kMissing;
    return S_ISLNK(status.st_mode) ? EntryKind::kLink : EntryKind::kOther;
}

bool isSoleRegularFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
}

std::size_t nameLimit(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::filesystem::path cutNameToFit(const std::filesystem::path& name, std::size_t suffixUnits,
                                   std::size_t limit) {
    const std::string& text = name.native();
    if (suffixUnits >= limit)
        return {};
    std::size_t keep = std::min(text.size(), limit - suffixUnits);
    // A UTF-8 name keeps whole characters: no cut before a continuation byte.
    while (keep > 0 && keep < text.size() &&
           (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    return text.substr(0, keep);
}

bool writeNewFile(const std::filesystem::path& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool written = true;
    std::size_t done = 0;
    while (written && done < content.size()) {
        const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
        written = count > 0;
        if (written)
            done += static_cast<std::size_t>(count);
    }
    const bool closed = ::close(fd) == 0;
    // The name is ours (O_EXCL): a file left short on a full disk would stay behind.
    if (!(written && closed))
        ::unlink(path.c_str());
    return written && closed;
}

}  // namespace platform
