/*
 * Gives a network task its client, which uses the API's curl handles, and repeats failed attempts
 * until one succeeds, they run out or an interrupt stops them.
 */
#include "updater/tasks/network_base_task.h"

#include <thread>

namespace updater::tasks {

NetworkBaseTask::NetworkBaseTask(UpdaterApi* api)
    : UpdaterApiChild(api), client(api->settings().serviceBaseUrl) {
    client.useHandlesFrom(api->curlHandles);
}

void NetworkBaseTask::interrupt() {
    // Set before the abort, so retry() sees it once the aborted attempt fails.
    interrupted = true;
    client.interrupt();
}

bool NetworkBaseTask::retry(int attempts, bool stopWhenInterrupted,
                            const std::function<bool()>& attempt) {
    for (int i = 0; i < attempts; ++i) {
        if (stopWhenInterrupted && interrupted)
            return false;
        if (attempt())
            return true;
        std::this_thread::sleep_for(api->settings().retryPause);
    }
    return false;
}

}  // namespace updater::tasks
