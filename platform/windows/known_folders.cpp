#include "platform/known_folders.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdlib>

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

std::filesystem::path userLogFolder() {
    if (const wchar_t* folder = _wgetenv(L"BRUMEWELL_LOG_DIR"); folder && *folder)
        return folder;
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local)
        return std::filesystem::path(local) / L"Brumewell" / L"logs";
    return {};
}

}  // namespace platform
