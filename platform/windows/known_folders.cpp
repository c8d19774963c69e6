/*
 * Looks up the user's roaming data and desktop folders through the shell; a failed lookup gives an
 * empty path.
 */
#include "platform/known_folders.h"

#include <shlobj.h>
#include <windows.h>

namespace platform {
namespace {

std::filesystem::path specialFolder(int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    // FALSE means a folder that does not exist is not created.
    if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE))
        return {};
    return std::filesystem::path(buffer);
}

}  // namespace

std::filesystem::path roamingAppDataFolder() {
    return specialFolder(CSIDL_APPDATA);
}

std::filesystem::path desktopFolder() {
    return specialFolder(CSIDL_DESKTOP);
}

}  // namespace platform
