#pragma once
// A fixed set of named worker threads that run tasks at once or after a delay.
//
// Threads: post, postDelayed, setTrackTasks and isAborting may be called from any thread,
// workers included. The destructor runs on the owner's thread, never on a worker of this
// pool: it interrupts tracked tasks, refuses new runs, drops queued work and joins.
// The handle must outlive every task run it started (tasks receive a raw pointer to it).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tasks/task_base.h"

class ThreadPoolImpl;

class ThreadPool {
public:
    // Every worker takes `name` as its thread name when it starts; a pool cannot be renamed,
    // since workers that already run would keep the old name.
    explicit ThreadPool(std::uint32_t threadCount, const std::string& name = "unknown");
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void setTrackTasks(bool on);

    // Called on the worker whenever a task of this pool ended with an exception (already
    // logged; its chain is cut). Set it before the first post and never again: workers read
    // it without a lock. Without one, such a task only fails.
    void setTaskExceptionHandler(std::function<void()> handler);
    void reportTaskException();

    void post(TaskBase::Ptr task);
    void postDelayed(TaskBase::Ptr task, std::uint32_t delayMs);

    // Interrupts tracked tasks, refuses further runs, drops queued work and joins the workers;
    // the destructor does the same. Owner's thread only, never a worker of this pool.
    void stop();

    // True once shutdown began (or when there is no implementation): runs are refused.
    bool isAborting() const;

    // Tasks still remembered for interruption (after pruning); for tests and diagnostics.
    std::size_t trackedCount() const;

private:
    std::function<void()> taskExceptionHandler_;
    std::unique_ptr<ThreadPoolImpl> impl_;
};
