#pragma once
// The owner of an update run: the error and update states, the task factory and the pool of
// two workers on which every updater task runs.
//
// Threads: built and destroyed on the window's thread; its operations may be called from any
// thread (tasks call them from the pool, the run from its handlers of the model's events).
// Destruction stops the pool first (interrupting tracked tasks and joining the workers), then the
// states go.

#include <filesystem>
#include <memory>
#include <mutex>

#include "net/curl_handle_pool.h"
#include "platform/folder_lock.h"
#include "platform/held_folder.h"
#include "tasks/thread_pool.h"
#include "updater/services.h"
#include "updater/states/error_state.h"
#include "updater/states/file_job.h"
#include "updater/states/update_state.h"
#include "updater/task_factory.h"
#include "updater/updater_settings.h"

namespace updater {

// The error screen's text when a file could not be checked, fetched or put in place.
inline constexpr const char* kUpdateError =
    "Failed to update files, please check folder permissions and internet connection";

class UpdaterApi {
public:
    explicit UpdaterApi(UpdaterSettings settings = {}, Services services = {});
    ~UpdaterApi() = default;

    UpdaterApi(const UpdaterApi&) = delete;
    UpdaterApi& operator=(const UpdaterApi&) = delete;

    // Checks every listed file against the folder and hands the jobs with something to do to
    // sink (after the model has the check's result); failure shows the update error.
    void checkFiles(const std::filesystem::path& folder, states::FileJobSink sink);

    // Takes the installation folder's lock for the rest of the run, so that a second updater
    // started on the same folder (a double click) leaves it alone. False only when another
    // process holds it; a folder where no lock file can be made is run without one (logged).
    bool lockInstallFolder(const std::filesystem::path& folder);

    // The installation folder as the run's writes, renames and removals (and the loading of its
    // logging library) name it: from the first call that finds the selected folder there, the
    // folder held open for the rest of the run (platform/held_folder.h), so that a folder
    // renamed away and replaced by a link mid-run redirects nothing; before that, or where it
    // cannot be held, its name. The shortcut and the player's start name the folder itself.
    std::filesystem::path heldInstallFolder();

    const UpdaterSettings& settings() const { return settings_; }
    const Services& services() const { return services_; }

    // The network tasks' libcurl handles, reused from task to task. Declared before the pool,
    // so it goes after the workers that use it.
    const std::shared_ptr<net::CurlHandlePool> curlHandles =
        std::make_shared<net::CurlHandlePool>();
    states::ErrorState errorState;
    states::UpdateState updateState;
    TaskFactory factory{this};

private:
    const UpdaterSettings settings_;
    const Services services_;
    platform::FolderLock folderLock_;  // released after the pool stopped
    std::mutex heldLock_;              // guards the two below
    platform::HeldFolder held_;        // let go after the pool stopped
    std::filesystem::path heldFor_;    // the selected folder that held_ holds

public:
    ThreadPool pool;  // last: destroyed first
};

// The mix-in through which a task reaches the UpdaterApi that created it. The api outlives
// the task's run: tasks run only on api->pool, which the api stops (joining its workers and
// dropping queued tasks) before anything else of it goes.
struct UpdaterApiChild {
    explicit UpdaterApiChild(UpdaterApi* owner) : api(owner) {}
    UpdaterApi* api;
};

}  // namespace updater
