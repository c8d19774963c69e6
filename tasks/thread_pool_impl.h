#pragma once
// The queue, timers and workers behind a ThreadPool handle.
//
// Locks: trackedLock_ guards tracked_ (interrupt() is called with it held). name_ never
// changes; aborting_ and trackTasks_ are read without a lock.

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tasks/task_base.h"

class ThreadPoolImpl {
public:
    ThreadPoolImpl(ThreadPool& handle, std::uint32_t threadCount, std::string name);
    ~ThreadPoolImpl();

    ThreadPoolImpl(const ThreadPoolImpl&) = delete;
    ThreadPoolImpl& operator=(const ThreadPoolImpl&) = delete;

    void setTrackTasks(bool on) { trackTasks_ = on; }
    bool aborting() const { return aborting_; }

    void post(TaskBase::Ptr task);
    void postDelayed(TaskBase::Ptr task, std::uint32_t delayMs);
    std::size_t trackedCount() const;

    // Interrupts tracked tasks, refuses further runs, stops the queue and joins the workers.
    void AbortStop();

private:
    void track(const TaskBase::Ptr& task);
    void runWorker();

    ThreadPool& handle_;
    const std::string name_;
    const std::uint32_t threadCount_;
    boost::asio::io_context queue_;
    std::vector<std::thread> threads_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::atomic<bool> aborting_{false};
    std::atomic<bool> trackTasks_{false};
    bool stopped_ = false;  // AbortStop ran; only the owner's thread reads it
    mutable std::mutex trackedLock_;
    std::vector<std::weak_ptr<TaskBase>> tracked_;
};
