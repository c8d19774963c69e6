/*
 * Guards a folder with an exclusive lock on a file inside it. tryLock never waits for another
 * holder, and the lock lasts until release, the destructor or the next tryLock.
 */
#include "platform/folder_lock.h"

#include <windows.h>

namespace platform {

FolderLock::~FolderLock() {
    release();
}

FolderLock::Result FolderLock::tryLock(const std::filesystem::path& folder) {
    // A lock already held is given up first, even if the new attempt then fails.
    release();
    const std::filesystem::path file = folder / kFolderLockFileName;
    // Not inheritable (null security attributes), so a started process does not hold it.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The file is opened with full sharing, so another holder does not make the open fail;
    // contention shows up at LockFileEx instead.
    if (handle == INVALID_HANDLE_VALUE)
        return Result::kUnavailable;
    OVERLAPPED whole = {};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole)) {
        // The error is read before CloseHandle, which could overwrite it.
        const bool busy = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(handle);
        return busy ? Result::kHeldElsewhere : Result::kUnavailable;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return Result::kLocked;
}

void FolderLock::release() {
    if (handle_ == kNone)
        return;
    // Closing the handle ends the lock.
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

}  // namespace platform
