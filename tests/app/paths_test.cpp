/*
 * Checks where the player and updater executables are looked for, using placeholder files in a
 * temporary folder, and how the running program's own paths relate.
 */
#include "app/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/executable_names.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(Paths, ExecutablesInLibWin) {
    testing_support::TempFolder folder;
    const auto& root = folder.path();
    EXPECT_EQ(app::getPlayerExecutablePath(root), root / platform::kPlayerExecutableName);
    EXPECT_EQ(app::getUpdaterExecutablePath(root), root / platform::kUpdaterExecutableName);

    // Only the player gets a copy in lib. With both copies present lib wins, the reverse of the
    // order for config.ini, while the updater still resolves to the root.
    std::filesystem::create_directories(root / "lib");
    std::ofstream(root / platform::kPlayerExecutableName) << "x";
    std::ofstream(root / "lib" / platform::kPlayerExecutableName) << "x";
    EXPECT_EQ(app::getPlayerExecutablePath(root), root / "lib" / platform::kPlayerExecutableName);
    EXPECT_EQ(app::getUpdaterExecutablePath(root), root / platform::kUpdaterExecutableName);
}

TEST(Paths, ExecutableFolderHoldsTheRunningProgram) {
    EXPECT_TRUE(app::getExecutablePath().is_absolute());
    EXPECT_EQ(app::getExecutableFolder(), app::getExecutablePath().parent_path());
    EXPECT_EQ(app::userInstallFolder().filename(), "Brumewell");
}

}  // namespace
