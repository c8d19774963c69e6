// The installation's side of a staged rollout: the share test and the draw kept in the folder.

#include "updater/tasks/rollout_state.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace updater::tasks;

TEST(RolloutShare, TheDrawBelowTheShareIsInside) {
    struct Case {
        std::uint32_t draw;
        unsigned percent;
        bool inside;
    } cases[] = {{0, 0, false},     {9999, 0, false},  {0, 1, true},      {99, 1, true},
                 {100, 1, false},   {999, 10, true},   {1000, 10, false}, {4999, 50, true},
                 {5000, 50, false}, {9999, 99, false}, {9999, 100, true}, {0, 100, true}};
    for (const Case& c : cases)
        EXPECT_EQ(isInsideRollout(c.draw, c.percent), c.inside) << c.draw << " at " << c.percent;
}

// 1,000 installations drawing as the updater draws: about a tenth of them are inside 10 %.
TEST(RolloutShare, AboutATenthOfAThousandDrawsTakeATenPercentRollout) {
    std::mt19937 source(20270102);
    std::uniform_int_distribution<std::uint32_t> draw(0, kRolloutDraws - 1);
    int inside = 0;
    for (int i = 0; i < 1000; ++i)
        inside += isInsideRollout(draw(source), 10);
    // Binomial(1000, 0.1): a standard deviation of 9.5, three of them either side.
    EXPECT_NEAR(inside, 100, 29);
}

TEST(RolloutState, TheDrawIsKeptAndTheTakenReleasePerBranch) {
    testing_support::TempFolder folder;
    const std::optional<std::uint32_t> first = installationDraw(folder.path());
    ASSERT_TRUE(first);
    EXPECT_LT(*first, kRolloutDraws);
    EXPECT_EQ(installationDraw(folder.path()), first);  // drawn once

    EXPECT_FALSE(takenRolloutRelease(folder.path(), "release"));
    ASSERT_TRUE(recordTakenRollout(folder.path(), "release", std::string("1.5.0")));
    ASSERT_TRUE(recordTakenRollout(folder.path(), "beta 2", std::string("2.0-rc1")));
    EXPECT_EQ(takenRolloutRelease(folder.path(), "release"), "1.5.0");
    EXPECT_EQ(takenRolloutRelease(folder.path(), "beta 2"), "2.0-rc1");
    ASSERT_TRUE(recordTakenRollout(folder.path(), "release", std::nullopt));
    EXPECT_FALSE(takenRolloutRelease(folder.path(), "release"));
    EXPECT_EQ(takenRolloutRelease(folder.path(), "beta 2"), "2.0-rc1");
    EXPECT_EQ(installationDraw(folder.path()), first);  // the records keep the draw

    // A release id that cannot be one word of a line is not recorded.
    EXPECT_FALSE(recordTakenRollout(folder.path(), "release", std::string("a b")));
    // A file the updater did not write is read as nothing taken and drawn again.
    testing_support::writeFile(folder.path() / kRolloutStateFileName, "draw 10000\n");
    EXPECT_FALSE(takenRolloutRelease(folder.path(), "beta 2"));
    const std::optional<std::uint32_t> again = installationDraw(folder.path());
    ASSERT_TRUE(again);
    EXPECT_LT(*again, kRolloutDraws);
}

}  // namespace
