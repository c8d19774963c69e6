/*
 * Checks the pool with tasks whose timing the tests control. A Gate holds workers inside a task, a
 * Countdown or future tells the test thread that tasks got far enough, and the journal shows what
 * ran. The test thread's waits on a Countdown or future end after 30 seconds, so a task that never
 * runs fails the test there instead of hanging it. Shutdown is tested by letting the pool go out
 * of scope while tasks are still queued, delayed or running.
 */
#include "tasks/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/this_system.h"
#include "tests/tasks/recording_task.h"

namespace {

using namespace std::chrono_literals;

// A gate that tasks wait on until the test opens it.
class Gate {
public:
    // The gate never closes again, so a task that arrives later passes without waiting.
    void open() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Counts down to zero and lets waiters know.
class Countdown {
public:
    explicit Countdown(int count) : count_(count) {}
    void arrive() {
        std::lock_guard<std::mutex> guard(lock_);
        // Arrivals beyond the count do no harm, as zero and below both mean done.
        if (--count_ <= 0)
            changed_.notify_all();
    }
    bool waitFor(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [this] { return count_ <= 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_;
};

TEST(ThreadPool, RunsAtMostItsThreadCountAtOnce) {
    constexpr int kThreads = 3;
    // Declared outside the pool's block, so the tasks' references stay valid while the pool's
    // destructor waits for them.
    Journal journal;
    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    Countdown started(kThreads);
    Countdown finished(kThreads + 2);
    {
        ThreadPool pool(kThreads, "test pool");
        for (int i = 0; i < kThreads + 2; ++i) {
            pool.post(makeTask(journal, "t", true, [&] {
                const int now = ++running;
                // Raises peak to now unless it is already as high. A failed exchange reloads seen:
                // if now is 2 while another worker stores 3, seen becomes 3 and the loop ends.
                for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
                }
                started.arrive();
                gate.wait();
                --running;
                finished.arrive();
            }));
        }
        ASSERT_TRUE(started.waitFor(30s));
        EXPECT_EQ(running.load(), kThreads);  // the extra tasks wait for a free worker
        gate.open();
        ASSERT_TRUE(finished.waitFor(30s));
    }
    EXPECT_EQ(peak.load(), kThreads);
    EXPECT_EQ(journal.entries().size(), static_cast<std::size_t>(kThreads + 2));
}

TEST(ThreadPool, FollowUpsRunOnTheWorkers) {
    Journal journal;
    std::promise<std::thread::id> where;
    ThreadPool pool(2);
    auto first = makeTask(journal, "first");
    first->addOnSuccess(
        makeTask(journal, "second", true, [&] { where.set_value(std::this_thread::get_id()); }));
    pool.post(first);
    auto future = where.get_future();
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(ThreadPool, DelayedPostWaitsAtLeastItsDelay) {
    Journal journal;
    std::promise<std::chrono::steady_clock::time_point> ran;
    ThreadPool pool(2);
    // Taken before the post, so the measured span cannot come out shorter than the delay.
    const auto posted = std::chrono::steady_clock::now();
    pool.postDelayed(
        makeTask(journal, "late", true, [&] { ran.set_value(std::chrono::steady_clock::now()); }),
        500);
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    EXPECT_GE(future.get() - posted, 500ms);
}

TEST(ThreadPool, DestructionReleasesQueuedAndDelayedTasksWithoutRunningThem) {
    Journal journal;
    Gate gate;
    Countdown started(1);
    std::weak_ptr<TaskBase> queued;
    std::weak_ptr<TaskBase> delayed;
    {
        // With a single worker held by the blocker, the second task cannot leave the queue.
        ThreadPool pool(1);
        pool.post(makeTask(journal, "blocker", true, [&] {
            started.arrive();
            gate.wait();
        }));
        auto queuedTask = makeTask(journal, "queued");
        auto delayedTask = makeTask(journal, "delayed");
        // Weak pointers show whether the tasks were released; the moves below leave the test
        // without a strong reference of its own.
        queued = queuedTask;
        delayed = delayedTask;
        pool.post(std::move(queuedTask));
        pool.postDelayed(std::move(delayedTask), 60'000);
        ASSERT_TRUE(started.waitFor(30s));
        // The destructor blocks this thread until the blocker returns, so another thread opens the
        // gate. The 100 ms let shutdown begin first; were the gate opened earlier, the worker
        // could take the queued task.
        std::thread opener([&] {
            std::this_thread::sleep_for(100ms);
            gate.open();
        });
        opener.detach();
    }
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"blocker"}));
    EXPECT_TRUE(queued.expired());
    EXPECT_TRUE(delayed.expired());
}

// A running task that polls its stop flag, as network transfers do.
class InterruptibleTask : public TaskBase {
public:
    explicit InterruptibleTask(Countdown& started) : started_(started) {}
    // Called from the thread that shuts the pool down while execute() polls, hence the atomic
    // flag.
    void interrupt() override { stop_ = true; }
    bool execute() override {
        started_.arrive();
        while (!stop_)
            std::this_thread::sleep_for(1ms);
        return true;
    }

private:
    Countdown& started_;
    std::atomic<bool> stop_{false};
};

// The task returns true once interrupted, so its success list would be due; the empty journal
// shows that the aborting pool refused it.
TEST(ThreadPool, DestructionInterruptsTrackedTasksAndRefusesTheirFollowUps) {
    Journal journal;
    Countdown started(1);
    auto task = std::make_shared<InterruptibleTask>(started);
    task->addOnSuccess(makeTask(journal, "follow-up"));
    {
        ThreadPool pool(2, "Updater Thread Pool");
        // Switched on before the post; an untracked task would not be interrupted, and this one
        // returns for no other reason.
        pool.setTrackTasks(true);
        pool.post(task);
        ASSERT_TRUE(started.waitFor(30s));
    }  // waits for the task, which returns once interrupted
    EXPECT_TRUE(journal.entries().empty());
}

// A task still running while its pool shuts down: whatever it starts with the pool is refused.
TEST(ThreadPool, RefusesRunsOnceAborting) {
    Journal journal;
    Countdown started(1);
    std::atomic<bool> refused{false};
    ThreadPool* poolSeen = nullptr;
    auto probe = makeTask(journal, "probe");
    auto task = std::make_shared<InterruptibleTask>(started);
    {
        ThreadPool pool(1);
        poolSeen = &pool;
        pool.setTrackTasks(true);
        // The runner holds the sole worker and calls the task's execute() itself, so the arrival
        // comes from there. The task as posted stays queued; it is there so that the pool has it
        // on record to interrupt.
        auto runner = makeTask(journal, "runner", true, [&] {
            task->execute();  // returns once interrupted
            // The interrupt may arrive before isAborting() turns true; probing too early could let
            // the probe run.
            while (!poolSeen->isAborting())
                std::this_thread::sleep_for(1ms);
            refused = !probe->Execute(poolSeen);
        });
        pool.post(runner);
        pool.post(task);  // tracked, so the shutdown interrupts it
        ASSERT_TRUE(started.waitFor(30s));
    }
    EXPECT_TRUE(refused.load());
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"runner"}));
}

TEST(ThreadPool, TrackingDropsFinishedTasks) {
    Journal journal;
    ThreadPool pool(2);
    pool.setTrackTasks(true);
    constexpr int kTasks = 500;
    Countdown finished(kTasks);
    for (int i = 0; i < kTasks; ++i)
        pool.post(makeTask(journal, "t", true, [&] { finished.arrive(); }));
    ASSERT_TRUE(finished.waitFor(30s));
    // Finished tasks are released right after their run; the next post prunes them.
    for (int attempt = 0; attempt < 100 && pool.trackedCount() > 0; ++attempt)
        std::this_thread::sleep_for(10ms);
    pool.post(makeTask(journal, "last"));
    // The last task itself may still be tracked; of the 500 before it none may be.
    EXPECT_LE(pool.trackedCount(), 1u);
}

// Every worker carries the pool's name from its first task on (the system keeps 15 bytes).
TEST(ThreadPool, WorkersCarryThePoolsName) {
    if (!testing_support::runsOnPosix())
        GTEST_SKIP() << "thread names are read back from /proc";
    Journal journal;
    Gate gate;
    Countdown started(2);
    ThreadPool pool(2, "Updater Thread Pool");
    // Each worker is held at the gate by its first task, so one worker cannot take both.
    for (int i = 0; i < 2; ++i) {
        pool.post(makeTask(journal, "t", true, [&] {
            started.arrive();
            gate.wait();
        }));
    }
    ASSERT_TRUE(started.waitFor(30s));  // both workers run, so both have named themselves
    const auto names = testing_support::threadNames();
    gate.open();
    // "Updater Thread Pool" has 19 characters; the first 15 end with the space.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Updater Thread "), 2);
}

// An exception out of a task ends that task and its chain, never the worker or the process:
// the owner hears of it once, and the next task runs on the same single worker.
TEST(ThreadPool, TaskExceptionIsCaughtAtTheTaskBoundary) {
    Journal journal;
    Countdown reported(1);
    Countdown ran(1);
    std::atomic<int> reports{0};
    ThreadPool pool(1, "one");
    pool.setTaskExceptionHandler([&] {
        ++reports;
        reported.arrive();
    });
    // The work throws after the name is recorded, so the thrower has an entry though it gives no
    // result, and neither list applies.
    auto thrower = makeTask(journal, "thrower", true, [] { throw std::runtime_error("x"); });
    thrower->addOnSuccess(makeTask(journal, "after success"));
    thrower->addOnFailure(makeTask(journal, "after failure"));
    pool.post(thrower);
    pool.post(makeTask(journal, "next", true, [&] { ran.arrive(); }));
    ASSERT_TRUE(reported.waitFor(30s));
    ASSERT_TRUE(ran.waitFor(30s));
    pool.stop();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"thrower", "next"}));
    EXPECT_EQ(reports, 1);

    // Run in place, without a pool: answered false, nothing after it.
    Journal direct;
    // 42 is no std::exception, so the catch must take a value of any type.
    auto inPlace = makeTask(direct, "in place", true, [] { throw 42; });
    inPlace->addNext(makeTask(direct, "after"));
    EXPECT_FALSE(inPlace->Execute(nullptr));
    EXPECT_EQ(direct.entries(), (std::vector<std::string>{"in place"}));
}

}  // namespace
