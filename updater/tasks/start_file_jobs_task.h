#pragma once
// The file check's jobs set going: one download per file that needs it and one removal per
// file to remove, once the installation's file system is known to have room for the
// downloads.

#include <memory>
#include <vector>

#include "net/curl_listener.h"
#include "tasks/task_base.h"
#include "updater/states/file_job.h"
#include "updater/updater_api.h"

namespace updater::tasks {

// When the jobs give every download's size, asks for the folder's free space first (on a
// worker: a network drive can be slow to answer). Short of room (updater/tasks/
// disk_space_check.h), it shows the error and fails, and no job runs; when the room cannot be
// known, the jobs run all the same (logged). Every download holds the listener (may be null)
// until it ends; this task lets it go once the jobs are posted.
class StartFileJobsTask final : public TaskBase, public UpdaterApiChild {
public:
    StartFileJobsTask(UpdaterApi* api, std::vector<states::FileJob> jobs,
                      std::shared_ptr<CURLListener> listener)
        : UpdaterApiChild(api), jobs_(std::move(jobs)), listener_(std::move(listener)) {}
    bool execute() override;

private:
    bool hasRoom() const;
    void post();

    std::vector<states::FileJob> jobs_;
    std::shared_ptr<CURLListener> listener_;
};

}  // namespace updater::tasks
