#pragma once
// Asynchronous work with success and failure follow-ups.
//
// Threads: a task posted to a pool runs on one of its workers; Execute(nullptr) runs on the
// caller's thread. Fill the follow-up lists before the task first runs; they are only read
// while it runs. abort() and interrupt() may be called from any thread.

#include <atomic>
#include <memory>
#include <vector>

class ThreadPool;

class TaskBase : public std::enable_shared_from_this<TaskBase> {
public:
    using Ptr = std::shared_ptr<TaskBase>;

    virtual ~TaskBase() = default;
    TaskBase(const TaskBase&) = delete;
    TaskBase& operator=(const TaskBase&) = delete;

    // Refuses every later run of this task.
    virtual void abort() { aborted_ = true; }

    // Asks running work to stop. Overrides only set flags the work polls: it is called
    // from other threads, with the pool's tracking lock held, and must not post.
    virtual void interrupt() {}

    // The work itself; true is success.
    virtual bool execute() = 0;

    // Runs the task and hands its follow-ups to `pool`, or runs them at once, depth first,
    // when `pool` is null. Answers false without running anything when the task is aborted
    // or the pool is shutting down. An exception out of the task is caught here and logged:
    // the task answers false, none of its follow-ups runs, and `pool` (when given) reports it
    // to its owner (ThreadPool::setTaskExceptionHandler).
    bool Execute(ThreadPool* pool);

    void addOnSuccess(Ptr next);
    void addOnFailure(Ptr next);
    void addNext(Ptr next);  // runs whatever the result

    bool isAborted() const { return aborted_; }

protected:
    TaskBase() = default;

private:
    std::atomic<bool> aborted_{false};
    std::vector<Ptr> onSuccess_;
    std::vector<Ptr> onFailure_;
};
