/*
 * Builds each task as a shared object bound to the factory's api, and links tasks into chains. The
 * make methods only construct and hand back the pointer; starting the task is up to the caller. A
 * TaskSequence keeps both ends of its chain: it grows at the last task, and first() gives the
 * head.
 */
#include "updater/task_factory.h"

#include "updater/tasks/file_tasks.h"
#include "updater/tasks/server_tasks.h"
#include "updater/tasks/version_check_tasks.h"
#include "updater/tasks/working_folder_tasks.h"

namespace updater {

using namespace updater::tasks;

TaskBase::Ptr TaskFactory::makeCheckFilesTask(const std::filesystem::path& folder,
                                              states::FileJobSink sink) const {
    return std::make_shared<CheckFilesTask>(api_, folder, std::move(sink));
}

TaskBase::Ptr TaskFactory::makeCheckServerSpeedTask(
    const std::string& server, std::chrono::steady_clock::time_point deadline) const {
    return std::make_shared<CheckServerSpeedTask>(api_, server, deadline);
}

TaskBase::Ptr TaskFactory::makeCheckWorkingFolderTask(
    const std::string& key, std::int32_t priority, const std::filesystem::path& folder,
    const std::filesystem::path& libFolder) const {
    return std::make_shared<CheckWorkingFolderTask>(api_, key, priority, folder, libFolder);
}

TaskBase::Ptr TaskFactory::makeErrorTask(const std::string& message) const {
    return std::make_shared<ErrorTask>(api_, message);
}

TaskBase::Ptr TaskFactory::makeRemoveFileTask(const std::filesystem::path& folder,
                                              const std::string& filename) const {
    return std::make_shared<RemoveFileTask>(api_, folder, filename);
}

TaskBase::Ptr TaskFactory::makeSelectBestUpdateServer() const {
    return std::make_shared<SelectBestUpdateServer>(api_);
}

TaskBase::Ptr TaskFactory::makeSuperDownloadFileTask(states::FileJob job,
                                                     std::shared_ptr<CURLListener> listener) const {
    // The job is moved through, not copied; its entry pointer keeps the list alive for as long as
    // the task holds it.
    return std::make_shared<SuperDownloadFileTask>(api_, std::move(job), std::move(listener));
}

TaskBase::Ptr TaskFactory::makeUpdateServersTestTask() const {
    return std::make_shared<UpdateServersTestTask>(api_);
}

void TaskSequence::append(TaskBase::Ptr task) {
    // The first task is both ends of the chain.
    if (!first_) {
        first_ = last_ = std::move(task);
        return;
    }
    // The link goes on the old last task, so it must be made before last_ moves on. Appending A,
    // B, C links A to B, then B to C, and first_ stays A.
    last_->addOnSuccess(task);
    last_ = std::move(task);
}

}  // namespace updater
