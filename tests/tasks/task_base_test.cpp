/*
 * Runs chains with a null pool, so Execute carries out the follow-ups in the calling thread and
 * the journal is complete when it returns.
 */
#include "tasks/task_base.h"

#include <gtest/gtest.h>

#include "tasks/thread_pool.h"
#include "tests/tasks/recording_task.h"

namespace {

using Entries = std::vector<std::string>;

TEST(TaskChain, WithoutPoolRunsDepthFirst) {
    Journal journal;
    auto a = makeTask(journal, "A");
    auto b = makeTask(journal, "B");
    a->addOnSuccess(b);
    a->addOnSuccess(makeTask(journal, "C"));
    b->addOnSuccess(makeTask(journal, "D"));
    EXPECT_TRUE(a->Execute(nullptr));
    // D belongs to B's list, so it runs before C, the second entry of A's list.
    EXPECT_EQ(journal.entries(), (Entries{"A", "B", "D", "C"}));
}

TEST(TaskChain, ResultPicksTheListAndAddNextFollowsBoth) {
    for (bool result : {true, false}) {
        Journal journal;
        auto task = makeTask(journal, "task", result);
        task->addOnSuccess(makeTask(journal, "success"));
        task->addOnFailure(makeTask(journal, "failure"));
        // Added last, so it comes after the success or failure task in either list.
        task->addNext(makeTask(journal, "next"));
        task->addOnSuccess(nullptr);  // ignored
        EXPECT_EQ(task->Execute(nullptr), result);
        EXPECT_EQ(journal.entries(), (Entries{"task", result ? "success" : "failure", "next"}));
    }
}

TEST(TaskChain, AbortedTaskIsRefusedWithoutRunning) {
    Journal journal;
    auto task = makeTask(journal, "task");
    task->addNext(makeTask(journal, "next"));
    task->abort();
    EXPECT_FALSE(task->Execute(nullptr));
    // Refusal does not count as failure: next would run after either result, yet stays out.
    EXPECT_TRUE(journal.entries().empty());
}

}  // namespace
