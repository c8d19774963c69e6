// A second process that tries the folder lock of its argument: exit code 0 when it got it,
// 1 when another holder has it, 2 when the folder has no room for it. With "--sleep" it only
// lives for five seconds, as a started player outlives the updater that started it.

#include <chrono>
#include <string>
#include <thread>

#include "platform/folder_lock.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 3;
    if (std::string(argv[1]) == "--sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return 0;
    }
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
