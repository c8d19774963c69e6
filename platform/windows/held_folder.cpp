#include "platform/held_folder.h"

#include <windows.h>

namespace platform {

HeldFolder::~HeldFolder() {
    release();
}

void HeldFolder::release() {
    if (native_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = -1;
    path_.clear();
}

bool HeldFolder::hold(const std::filesystem::path& folder) {
    release();
    // Without FILE_SHARE_DELETE nobody can rename, delete or replace the folder while the
    // handle is open; files inside stay free to be written, renamed and deleted.
    const HANDLE handle =
        CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return false;
    }
    native_ = reinterpret_cast<std::intptr_t>(handle);
    path_ = folder;
    return true;
}

}  // namespace platform
