/*
 * Puts shortcuts into one folder, the given one or else the user's desktop. Init() has to succeed
 * before addShortCut(), as it settles the folder and creates the link object that later calls
 * share.
 */
#include "platform/shortcut_maker.h"

#include <system_error>

#include "app/log.h"
#include "platform/known_folders.h"

namespace platform {

WindowsShortCutMaker::WindowsShortCutMaker() = default;

WindowsShortCutMaker::WindowsShortCutMaker(std::filesystem::path desktopFolder)
    : givenFolder_(std::move(desktopFolder)) {}

WindowsShortCutMaker::~WindowsShortCutMaker() = default;

bool WindowsShortCutMaker::Init() {
    desktopFolder_ = givenFolder_.empty() ? platform::desktopFolder() : givenFolder_;
    if (desktopFolder_.empty())
        return false;
    link_ = platform::ShellLink::create();
    return link_ != nullptr;
}

bool WindowsShortCutMaker::addShortCut(const std::filesystem::path& targetPath,
                                       const std::filesystem::path& linkName) {
    if (!link_) {
        LOG_WARNING << "Run WindowsShortCutMaker::Init() first";
        return false;
    }
    const auto linkPath = desktopFolder_ / linkName;
    std::error_code error;
    // With an error code the test does not throw; a target that cannot be examined is refused like
    // a missing one.
    if (!std::filesystem::exists(targetPath, error)) {
        LOG_WARNING << "Source file for shortcut doesn't exist";
        return false;
    }
    // Whatever is there already (even a dangling link) is the user's and stays as it is.
    if (std::filesystem::exists(std::filesystem::symlink_status(linkPath, error)))
        return true;
    // The link object is reused, so its target is set anew before each save.
    if (!link_->setPath(targetPath))
        return false;
    return link_->save(linkPath);
}

}  // namespace platform
