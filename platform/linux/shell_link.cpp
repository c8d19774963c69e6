#include "platform/shell_link.h"

#include <sys/stat.h>

#include <string>

#include "platform/linux/desktop_entry.h"
#include "platform/posix/new_file.h"

namespace platform {
namespace {

constexpr mode_t kEntryMode = 0755;  // desktops start only entries marked executable

class DesktopEntry final : public ShellLink {
public:
    bool setPath(const std::filesystem::path& target) override {
        target_ = target;
        return !target_.empty();
    }

    bool save(const std::filesystem::path& linkPath) override {
        if (target_.empty())
            return false;
        // An existing file or link is never written through (nor replaced).
        int error = 0;
        return writeNewFile(linkPath.parent_path(), {}, linkPath.filename().string(),
                            desktopEntryText(target_, linkPath.stem().string()), kEntryMode,
                            error) == NewFileResult::kWritten;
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
