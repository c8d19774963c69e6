/*
 * Checks the folder and program paths against the real account and process running the tests. Only
 * the last path component is compared, because the part before it depends on the user profile and
 * on where the tests were built.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/executable_path.h"

namespace {

TEST(KnownFolders, AreTheUsersRoamingDataAndDesktop) {
    const auto appData = platform::roamingAppDataFolder();
    const auto desktop = platform::desktopFolder();
    ASSERT_FALSE(appData.empty());
    ASSERT_FALSE(desktop.empty());
    EXPECT_TRUE(appData.is_absolute()) << appData;
    EXPECT_EQ(appData.filename(), L"Roaming") << appData;
    EXPECT_EQ(desktop.filename(), L"Desktop") << desktop;
    EXPECT_TRUE(std::filesystem::is_directory(appData));
}

TEST(ExecutablePath, IsThisTestProgram) {
    const auto path = platform::executablePath();
    EXPECT_EQ(path.filename(), L"platform_tests.exe") << path;
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
