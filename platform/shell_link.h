#pragma once
// One shortcut object of the system shell: IShellLinkW with its IPersistFile on Windows (the
// object holds COM for its thread while it lives), a freedesktop desktop entry on Linux. One
// thread only.

#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

class ShellLink {
public:
    virtual ~ShellLink() = default;

    // Null when the system cannot make one.
    static std::unique_ptr<ShellLink> create();

    // The program the shortcut starts; nothing else (arguments, folder, icon) is set.
    virtual bool setPath(const std::filesystem::path& target) = 0;

    // Writes the shortcut file. Linux never replaces an existing file; Windows does, so
    // callers look first.
    virtual bool save(const std::filesystem::path& linkPath) = 0;
};

// The shortcut file name for a base name: "Brumewell" -> "Brumewell.lnk" / "Brumewell.desktop".
std::filesystem::path shortcutFileName(std::string_view baseName);

}  // namespace platform
