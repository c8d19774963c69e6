// The owner of a run: what it sets up before any task runs.

#include "updater/updater_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/this_system.h"

namespace {

// Holds both workers until the test has looked at the thread names.
class MeetingTask final : public TaskBase {
public:
    MeetingTask(std::mutex& lock, std::condition_variable& changed, int& arrived, bool& release)
        : lock_(lock), changed_(changed), arrived_(arrived), release_(release) {}
    bool execute() override {
        std::unique_lock<std::mutex> guard(lock_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return release_; });
        return true;
    }

private:
    std::mutex& lock_;
    std::condition_variable& changed_;
    int& arrived_;
    bool& release_;
};

TEST(UpdaterApi, PoolWorkersAreNamedFromTheStart) {
    if (!testing_support::runsOnPosix())
        GTEST_SKIP() << "thread names are read back from /proc";
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    bool release = false;
    updater::UpdaterApi api;
    for (int i = 0; i < 2; ++i)
        api.pool.post(std::make_shared<MeetingTask>(lock, changed, arrived, release));
    std::vector<std::string> names;
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(
            changed.wait_for(guard, std::chrono::seconds(30), [&] { return arrived == 2; }));
        names = testing_support::threadNames();
        release = true;
        changed.notify_all();
    }
    // "Updater Thread Pool", as much of it as the system keeps.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Updater Thread "), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "unknown"), 0);
}

}  // namespace
