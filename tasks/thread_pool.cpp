/*
 * Forwards pool calls to the implementation object, with a guard for that object being gone, and
 * keeps the task exception handler in the handle itself.
 */
#include "tasks/thread_pool.h"

#include "tasks/thread_pool_impl.h"

ThreadPool::ThreadPool(std::uint32_t threadCount, const std::string& name)
    : impl_(std::make_unique<ThreadPoolImpl>(*this, threadCount, name)) {}

ThreadPool::~ThreadPool() {
    // Stop and join first: workers read impl_ until they are gone, and reset() clears the
    // pointer before it deletes.
    stop();
    impl_.reset();
}

// May be repeated, as the destructor does after an explicit stop(): once AbortStop() has
// completed, it returns at once.
void ThreadPool::stop() {
    if (impl_)
        impl_->AbortStop();
}

void ThreadPool::setTrackTasks(bool on) {
    if (impl_)
        impl_->setTrackTasks(on);
}

// A null task is dropped here because the queued call dereferences it. After stop() a task is
// still queued, but with the workers joined it does not run and is released with the queue.
void ThreadPool::post(TaskBase::Ptr task) {
    if (impl_ && task)
        impl_->post(std::move(task));
}

void ThreadPool::postDelayed(TaskBase::Ptr task, std::uint32_t delayMs) {
    if (impl_ && task)
        impl_->postDelayed(std::move(task), delayMs);
}

void ThreadPool::setTaskExceptionHandler(std::function<void()> handler) {
    taskExceptionHandler_ = std::move(handler);
}

void ThreadPool::reportTaskException() {
    if (taskExceptionHandler_)
        taskExceptionHandler_();
}

bool ThreadPool::isAborting() const {
    return !impl_ || impl_->aborting();
}

std::size_t ThreadPool::trackedCount() const {
    return impl_ ? impl_->trackedCount() : 0;
}
