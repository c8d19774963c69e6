#include "tasks/task_base.h"

#include "app/log.h"
#include "tasks/thread_pool.h"

bool TaskBase::Execute(ThreadPool* pool) {
    if (aborted_ || (pool && pool->isAborting())) {
        BRUMEWELL_LOG_AS(app::LogLevel::Error, "TaskBase::Execute")
            << "Aborting tasks because of something happen";
        return false;
    }
    // Keep the strategy alive through the hooks even if the task is released meanwhile.
    const auto impl = behaviour_->impl;
    impl->beforeExecute(*this, pool);
    const bool result = execute();
    impl->afterExecute(*this, pool, result);
    if (impl->continueChain()) {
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
