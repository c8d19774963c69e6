#include "updater/run/update_run.h"

#include "updater/tasks/remove_old_files_task.h"
#include "updater/tasks/run_frame_tasks.h"
#include "updater/tasks/start_file_jobs_task.h"
#include "updater/tasks/version_check_tasks.h"

namespace updater {

using namespace updater::tasks;

namespace {

// Lets the chain behind it run for the first answer only: the consent screen's buttons stay
// until the next screen is built, and a double click (or "No" after "Yes") must not start a
// second elevated copy or a second folder choice.
class FirstAnswerTask final : public TaskBase {
public:
    explicit FirstAnswerTask(std::atomic<bool>& answered) : answered_(answered) {}
    bool execute() override { return !answered_.exchange(true); }

private:
    std::atomic<bool>& answered_;  // the run's, which outlives its commands
};

}  // namespace

UpdateRun::UpdateRun(UpdaterApi& api, RunView& view)
    : api_(api), view_(view), relay_(std::make_shared<CURLListenerRelay>(*this)) {
    api_.updateState.addListener(this);
    api_.errorState.addListener(this);
}

UpdateRun::~UpdateRun() {
    relay_->detach();
    api_.updateState.removeListener(this);
    api_.errorState.removeListener(this);
}

void UpdateRun::setStartupArguments(const std::string& branch, const std::string& commandLine) {
    std::lock_guard<std::mutex> guard(argumentsLock_);
    branch_ = branch;
    commandLine_ = commandLine;
}

std::string UpdateRun::branch() const {
    std::lock_guard<std::mutex> guard(argumentsLock_);
    return branch_;
}

std::string UpdateRun::commandLine() const {
    std::lock_guard<std::mutex> guard(argumentsLock_);
    return commandLine_;
}

// 1. The window is up.
void UpdateRun::start() {
    view_.show(Screen::kLoading);
    // The ".remove" sweep waits for the installation folder to be chosen (step 3).
    api_.pool.post(std::make_shared<CheckFirewallTask>(this));
}

// 2. The firewall check's outcome; a blocked client waits for the user's answer.
void UpdateRun::firewallChecked(bool blocksClient) {
    if (blocksClient)
        view_.show(Screen::kFirewallConsent);
    else
        api_.pool.post(std::make_shared<StartCheckWorkingFolderTask>(this));
}

TaskBase::Ptr UpdateRun::firewallConsentCommand(bool allow) {
    auto first = std::make_shared<FirstAnswerTask>(consentAnswered_);
    auto checkFolders = std::make_shared<StartCheckWorkingFolderTask>(this);
    if (!allow) {
        first->addOnSuccess(checkFolders);
        return first;
    }
    auto addRule = std::make_shared<StartAddFirewallRule>(this);
    addRule->addOnSuccess(checkFolders);
    first->addOnSuccess(addRule);
    return first;
}

// 3. SelectWorkingFolderTask selected an absolute folder.
bool UpdateRun::installFolderSelected() {
    const std::filesystem::path folder = api_.updateState.getSelectedPath();
    // Before anything in the folder is checked or changed: a second copy started on the same
    // folder ends here, touching nothing and starting nothing; the first one's window stays.
    if (!api_.lockInstallFolder(folder)) {
        view_.close();
        return true;
    }
    // Leftovers of earlier runs are swept only here, in the installation: the executable's
    // own folder may be any folder of the user's, such as their downloads.
    api_.pool.post(std::make_shared<RemoveOldFilesTask>(api_.heldInstallFolder(), ".remove"));
    view_.show(Screen::kUpdate);
    auto test = api_.factory.makeUpdateServersTestTask();
    // No server list: the version check goes to the fallback server.
    test->addOnFailure(std::make_shared<StartUpdateTask>(this));
    api_.pool.post(test);
    return true;
}

// 4.-7. The model's events. They arrive with the model's lock held: only posts here.
void UpdateRun::onEvent(states::UpdateStateEvents event) {
    switch (event) {
        case states::UpdateServerSelected:
            api_.pool.post(std::make_shared<StartUpdateTask>(this));
            break;
        case states::UpdateListReceived:
            // The check hands its jobs straight to their start: the model only shows them.
            api_.checkFiles(api_.heldInstallFolder(), [this](std::vector<states::FileJob> jobs) {
                api_.pool.post(std::make_shared<StartFileJobsTask>(&api_, std::move(jobs), relay_));
            });
            break;
        case states::FilesNeedUpdate:
            break;  // the update screen shows it; the check started the jobs
        case states::AllFilesUpToDate: {
            auto log = std::make_shared<LoadInstalledLogLibraryTask>(this);
            auto shortcut = std::make_shared<AddShortCutTask>(this);
            log->addOnSuccess(shortcut);
            shortcut->addOnSuccess(std::make_shared<ExitTask>(1, this));
            api_.pool.post(log);
            break;
        }
        case states::ProgressChanged:
        case states::FileUpdated:
            break;
    }
}

void UpdateRun::onBytesReceived(std::size_t count) {
    api_.updateState.addReceivedBytes(count);
}

// 7. The player runs: the updater's work is done.
void UpdateRun::playerStarted() {
    view_.close();
}

void UpdateRun::onEvent(states::ErrorStateEvents event) {
    if (event == states::ErrorOccurred)
        view_.show(Screen::kError);
}

TaskBase::Ptr UpdateRun::exitCommand() {
    return std::make_shared<ExitTask>(0, this);
}

}  // namespace updater
