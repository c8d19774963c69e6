// A second process that tries the folder lock of its argument: exit code 0 when it got it,
// 1 when another holder has it, 2 when the folder has no room for it.

#include "platform/folder_lock.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 3;
    platform::FolderLock lock;
    switch (lock.tryLock(argv[1])) {
        case platform::FolderLock::Result::kLocked:
            return 0;
        case platform::FolderLock::Result::kHeldElsewhere:
            return 1;
        case platform::FolderLock::Result::kUnavailable:
            return 2;
    }
    return 3;
}
