/*
 * Pins down that a counted join succeeds on just the run that brings its count to zero. The first
 * test reaches it through task chains, the second checks start values of zero and below. The last
 * lets two threads race for the final step.
 */
#include "tasks/counted_condition_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/tasks/recording_task.h"

namespace {

TEST(CountedCondition, StartsItsSuccessListAfterTheLastPredecessor) {
    Journal journal;
    auto join = std::make_shared<CountedConditionTask>(3);
    join->addOnSuccess(makeTask(journal, "joined"));
    std::vector<std::shared_ptr<RecordingTask>> parts = {
        makeTask(journal, "1", true), makeTask(journal, "2", false), makeTask(journal, "3", true)};
    for (auto& part : parts)
        part->addNext(join);
    // Part 2 fails but still counts, since addNext follows either result. Without a pool each call
    // also finishes its run of join, so the third call starts the success list.
    for (auto& part : parts)
        part->Execute(nullptr);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"1", "2", "3", "joined"}));
}

TEST(CountedCondition, ZeroSucceedsAtOnceAndNegativeNever) {
    EXPECT_TRUE(std::make_shared<CountedConditionTask>(0)->Execute(nullptr));
    auto negative = std::make_shared<CountedConditionTask>(-1);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(negative->Execute(nullptr));
}

// Two threads hammer fresh joins: exactly one run of each sees the count reach zero.
TEST(CountedCondition, ExactlyOneRunSeesZeroUnderTwoThreads) {
    constexpr int kCount = 2000;
    for (int round = 0; round < 50; ++round) {
        auto join = std::make_shared<CountedConditionTask>(kCount);
        std::atomic<int> successes{0};
        auto run = [&] {
            for (int i = 0; i < kCount / 2; ++i) {
                // execute() is called directly, without the chain handling; 2 threads times 1000
                // runs use up the 2000 exactly.
                if (join->execute())
                    ++successes;
            }
        };
        std::thread first(run);
        std::thread second(run);
        first.join();
        second.join();
        ASSERT_EQ(successes.load(), 1) << "round " << round;
    }
}

}  // namespace
