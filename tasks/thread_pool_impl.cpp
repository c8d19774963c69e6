#include "tasks/thread_pool_impl.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>

#include "app/log.h"
#include "platform/thread_name.h"
#include "tasks/thread_pool.h"

ThreadPoolImpl::ThreadPoolImpl(ThreadPool& handle, std::uint32_t threadCount, std::string name)
    : handle_(handle), name_(std::move(name)), threadCount_(threadCount) {
    work_.emplace(boost::asio::make_work_guard(queue_));
    threads_.reserve(threadCount_);
    for (std::uint32_t i = 0; i < threadCount_; ++i)
        threads_.emplace_back([this] { runWorker(); });
}

ThreadPoolImpl::~ThreadPoolImpl() {
    AbortStop();
    work_.reset();
    // queue_ is destroyed after this body: calls and timers that never ran are released
    // with the tasks they hold.
}

void ThreadPoolImpl::runWorker() {
    platform::setThreadName(platform::currentThreadId(), name_);
    // Tasks catch their own exceptions (TaskBase::Execute); this is for anything else a queued
    // call throws: the worker goes on with the next one instead of ending the process.
    for (;;) {
        try {
            queue_.run();
            return;
        } catch (const std::exception& error) {
            BRUMEWELL_LOG_AS(app::LogLevel::Error, "ThreadPoolImpl::runWorker")
                << "a queued call ended with an exception: " << error.what();
        } catch (...) {
            BRUMEWELL_LOG_AS(app::LogLevel::Error, "ThreadPoolImpl::runWorker")
                << "a queued call ended with an unknown exception";
        }
    }
}

void ThreadPoolImpl::track(const TaskBase::Ptr& task) {
    if (!trackTasks_)
        return;
    std::lock_guard<std::mutex> guard(trackedLock_);
    tracked_.erase(
        std::remove_if(tracked_.begin(), tracked_.end(),
                       [](const std::weak_ptr<TaskBase>& entry) { return entry.expired(); }),
        tracked_.end());
    tracked_.push_back(task);
}

void ThreadPoolImpl::post(TaskBase::Ptr task) {
    track(task);
    boost::asio::post(queue_, [pool = &handle_, task = std::move(task)] { task->Execute(pool); });
}

void ThreadPoolImpl::postDelayed(TaskBase::Ptr task, std::uint32_t delayMs) {
    track(task);
    auto timer =
        std::make_shared<boost::asio::steady_timer>(queue_, std::chrono::milliseconds(delayMs));
    // The handler owns the timer and the task until it has run (or the queue is destroyed).
    timer->async_wait([timer, pool = &handle_, task = std::move(task)](
                          const boost::system::error_code&) { task->Execute(pool); });
}

std::size_t ThreadPoolImpl::trackedCount() const {
    std::lock_guard<std::mutex> guard(trackedLock_);
    return std::count_if(tracked_.begin(), tracked_.end(),
                         [](const std::weak_ptr<TaskBase>& entry) { return !entry.expired(); });
}

void ThreadPoolImpl::AbortStop() {
    if (stopped_)
        return;
    if (trackTasks_) {
        std::lock_guard<std::mutex> guard(trackedLock_);
        for (const auto& entry : tracked_) {
            if (const auto task = entry.lock())
                task->interrupt();
        }
    }
    aborting_ = true;
    queue_.stop();
    for (auto& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    queue_.restart();
    stopped_ = true;
}
