// The free space of a folder's file system, as the system reports it.

#include "platform/free_space.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/temp_folder.h"

namespace {

TEST(FreeSpace, IsReadForAFolderAndRefusedForAMissingOne) {
    testing_support::TempFolder folder;
    std::uint64_t bytes = 0;
    ASSERT_TRUE(platform::freeSpace(folder.path(), bytes));
    EXPECT_GT(bytes, 0u);

    bytes = 7;
    EXPECT_FALSE(platform::freeSpace(folder.path() / "missing", bytes));
    EXPECT_EQ(bytes, 7u);
}

}  // namespace
