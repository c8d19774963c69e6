#pragma once
// A desktop shortcut to an installed executable. Created, initialised and used within one
// task run on one thread. Nothing is shared between threads.

#include <filesystem>
#include <memory>

#include "platform/shell_link.h"

namespace platform {

class WindowsShortCutMaker {
public:
    // Shortcuts go onto the user's desktop.
    WindowsShortCutMaker();
    // Shortcuts go into the given folder instead (tests, other desktops).
    explicit WindowsShortCutMaker(std::filesystem::path desktopFolder);
    ~WindowsShortCutMaker();

    WindowsShortCutMaker(const WindowsShortCutMaker&) = delete;
    WindowsShortCutMaker& operator=(const WindowsShortCutMaker&) = delete;

    // Finds the desktop folder and makes the link object. False when either is missing.
    bool Init();

    // Creates <desktop>/<linkName> pointing at targetPath unless that file exists (an existing
    // shortcut is left alone and counts as success). linkName comes from
    // platform::shortcutFileName. Warns when called before Init or when the target is missing.
    bool addShortCut(const std::filesystem::path& targetPath,
                     const std::filesystem::path& linkName);

    const std::filesystem::path& desktopFolder() const { return desktopFolder_; }

private:
    std::filesystem::path givenFolder_;
    std::filesystem::path desktopFolder_;
    std::unique_ptr<ShellLink> link_;  // null until Init succeeds
};

}  // namespace platform
