#include "tasks/task_base.h"

#include <exception>

#include "app/log.h"
#include "tasks/thread_pool.h"

bool TaskBase::Execute(ThreadPool* pool) {
    if (aborted_ || (pool && pool->isAborting())) {
        BRUMEWELL_LOG_AS(app::LogLevel::Error, "TaskBase::Execute")
            << "Aborting tasks because of something happen";
        return false;
    }
    bool result = false;
    // The task boundary: whatever a task throws (a library's exception, a name the system
    // cannot convert) ends this task and its chain, never the process. The pool's owner hears
    // of it and ends the run its own way.
    try {
        result = execute();
    } catch (const std::exception& error) {
        BRUMEWELL_LOG_AS(app::LogLevel::Error, "TaskBase::Execute")
            << "a task ended with an exception: " << error.what();
        if (pool)
            pool->reportTaskException();
        return false;
    } catch (...) {
        BRUMEWELL_LOG_AS(app::LogLevel::Error, "TaskBase::Execute")
            << "a task ended with an unknown exception";
        if (pool)
            pool->reportTaskException();
        return false;
    }
    const std::vector<Ptr> next = result ? onSuccess_ : onFailure_;
    for (const auto& task : next) {
        if (!task)
            continue;
        if (pool) {
            pool->post(task);
        } else {
            task->Execute(nullptr);
        }
    }
    return result;
}

void TaskBase::addOnSuccess(Ptr next) {
    if (next)
        onSuccess_.push_back(std::move(next));
}

void TaskBase::addOnFailure(Ptr next) {
    if (next)
        onFailure_.push_back(std::move(next));
}

void TaskBase::addNext(Ptr next) {
    if (!next)
        return;
    onSuccess_.push_back(next);
    onFailure_.push_back(std::move(next));
}
