#pragma once
// An exclusive lock on a folder that keeps a second updater off it: a lock file in the folder,
// held locked (flock / LockFileEx) while the object lives. The lock ends with the object or
// with the process, however it ends; the file itself stays.
//
// The lock file is opened so that started processes do not inherit it: the player that the
// updater starts must not keep the folder locked after the updater ended.
//
// Threads: one owner; tryLock and the destructor are not called at once.

#include <cstdint>
#include <filesystem>

namespace platform {

// Name of the lock file inside the locked folder.
inline constexpr const char* kFolderLockFileName = "updater.lock";

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    enum class Result {
        kLocked,         // this object holds the lock
        kHeldElsewhere,  // another holder (another process) has it
        kUnavailable,    // the lock file cannot be opened (missing or read-only folder)
    };

    // Takes the lock of folder without waiting; an earlier lock of this object is released
    // first.
    Result tryLock(const std::filesystem::path& folder);

    bool locked() const { return handle_ != kNone; }

private:
    void release();

    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;  // a file descriptor or a HANDLE
};

}  // namespace platform
