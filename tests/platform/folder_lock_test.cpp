#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/process_launch.h"
#include "tests/support/temp_folder.h"
#include "tests/support/this_system.h"

namespace {

using Result = platform::FolderLock::Result;

TEST(FolderLock, OneHolderAtATime) {
    testing_support::TempFolder folder;
    {
        platform::FolderLock first;
        ASSERT_EQ(first.tryLock(folder.path()), Result::kLocked);
        platform::FolderLock second;
        EXPECT_EQ(second.tryLock(folder.path()), Result::kHeldElsewhere);
        EXPECT_FALSE(second.locked());
        // Another process of this program sees it too (flock / LockFileEx across processes).
        EXPECT_EQ(testing_support::runProgram(LOCK_PROBE_PATH, {folder.path().string()}), 1);
    }
    EXPECT_EQ(testing_support::runProgram(LOCK_PROBE_PATH, {folder.path().string()}), 0);
    platform::FolderLock later;
    EXPECT_EQ(later.tryLock(folder.path()), Result::kLocked);
}

TEST(FolderLock, AFolderWithoutRoomForTheFileIsUnavailable) {
    testing_support::TempFolder folder;
    platform::FolderLock lock;
    EXPECT_EQ(lock.tryLock(folder.path() / "missing"), Result::kUnavailable);
    EXPECT_FALSE(lock.locked());
}

// A process started while the lock is held (the player, by the start the updater uses) does
// not keep it after the holder let go.
TEST(FolderLock, StartedProcessesDoNotInheritIt) {
    testing_support::TempFolder folder;
    {
        platform::FolderLock holder;
        ASSERT_EQ(holder.tryLock(folder.path()), Result::kLocked);
        platform::LaunchRequest request;
        request.path = LOCK_PROBE_PATH;
        request.arguments = {"--sleep"};
        platform::ProcessInfo started;
        ASSERT_TRUE(platform::createHProcess(&started, request, false).started);
    }
    platform::FolderLock next;
    EXPECT_EQ(next.tryLock(folder.path()), Result::kLocked);
}

}  // namespace
