#pragma once
// Base of the tasks that talk to the update service: each owns its own client, so tasks on
// the two pool threads never share a transfer.

#include <atomic>
#include <chrono>
#include <functional>

#include "net/updater_api_json.h"
#include "tasks/task_base.h"
#include "updater/updater_api.h"

namespace updater::tasks {

class NetworkBaseTask : public TaskBase, public UpdaterApiChild {
public:
    // Stops the retry loops before their next attempt and aborts a running transfer. Any
    // thread.
    void interrupt() override;

protected:
    explicit NetworkBaseTask(UpdaterApi* api);

    // Up to `attempts` calls of attempt() until one succeeds, pausing after each failure.
    // With stopWhenInterrupted, no attempt starts once the task was interrupted.
    bool retry(int attempts, bool stopWhenInterrupted, const std::function<bool()>& attempt);

    std::atomic<bool> interrupted{false};
    UpdaterAPIJson client;
};

}  // namespace updater::tasks
