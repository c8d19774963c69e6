/*
 * Plays the part of the screens in an updater run: it listens to the update and error states and
 * answers each event by starting the next step. A selected server leads to the update task, a
 * received list to the file check, and outdated files to the download. Events only set flags or
 * counters and wake the waiting test, which blocks in one of the wait methods until the run ends,
 * fails or times out.
 */
#include "tests/updater/run_driver.h"

#include "updater/tasks/run_frame_tasks.h"
#include "updater/tasks/version_check_tasks.h"

using namespace updater;

RunDriver::RunDriver(UpdaterSettings settings, std::filesystem::path installFolder,
                     std::string branch, Services services, std::string commandLine)
    : api_(std::make_unique<UpdaterApi>(std::move(settings), std::move(services))),
      installFolder_(std::move(installFolder)),
      branch_(std::move(branch)),
      commandLine_(std::move(commandLine)) {
    api_->updateState.addListener(this);
    api_->errorState.addListener(this);
}

RunDriver::~RunDriver() {
    // Detaching and unregistering need api_ and come before its reset, so no event is delivered to
    // a driver that is half gone.
    relay_->detach();
    api_->updateState.removeListener(this);
    api_->errorState.removeListener(this);
    api_.reset();  // stops the pool before the listener goes
}

void RunDriver::start() {
    api_->updateState.setWorkingFolder("user_install", {installFolder_, true, true, true, 0});
    api_->updateState.selectFolder("user_install");
    auto test = api_->factory.makeUpdateServersTestTask();
    // When no server passes the test, the update task still runs; a selected server reaches the
    // same task through onEvent.
    test->addOnFailure(std::make_shared<tasks::StartUpdateTask>(this));
    api_->pool.post(test);
}

void RunDriver::startFromFirewallCheck() {
    // Set before the post, because the task may run on a pool thread at once and onEvent reads the
    // flag later.
    finishRun_ = true;
    api_->pool.post(std::make_shared<tasks::CheckFirewallTask>(this));
}

void RunDriver::showFirewallConsentScreen() {
    consentShown_ = true;
    changed();
}

void RunDriver::requestClose() {
    closeRequested_ = true;
    changed();
}

bool RunDriver::waitForCloseOrConsent(std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    // A failure ends the wait with true as well, so the caller has to look at what happened.
    return changed_.wait_for(guard, timeout,
                             [&] { return failed_ || consentShown_ || closeRequested_; });
}

void RunDriver::onEvent(states::UpdateStateEvents event) {
    switch (event) {
        case states::UpdateServerSelected:
            api_->pool.post(std::make_shared<tasks::StartUpdateTask>(this));
            break;
        case states::UpdateListReceived:
            api_->checkFiles(api_->updateState.getSelectedPath());
            break;
        case states::FilesNeedUpdate:
            api_->updateFiles(nullptr, relay_);
            break;
        case states::AllFilesUpToDate:
            if (finishRun_) {
                // As the update screen ends a run: the shortcut, then the player's start.
                auto shortcut = std::make_shared<tasks::AddShortCutTask>(this);
                shortcut->addOnSuccess(std::make_shared<tasks::ExitTask>(1, this));
                api_->pool.post(shortcut);
            }
            // Counted as soon as the shortcut task is posted, so waitForEnd may return before that
            // task or the exit has run.
            ++upToDate_;
            changed();
            break;
        default:
            break;
    }
}

void RunDriver::onEvent(states::ErrorStateEvents) {
    failed_ = true;
    changed();
}

void RunDriver::changed() {
    // Callers set their flag first. A waiter holds the lock from testing its condition until it
    // sleeps, so taking it here keeps the wake-up from falling in between and being lost.
    std::lock_guard<std::mutex> guard(lock_);
    changed_.notify_all();
}

bool RunDriver::waitForEnd(int passes, std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    // Passes count from the driver's construction: after one finished pass, waiting for the next
    // takes passes = 2, as 1 would return at once.
    return changed_.wait_for(guard, timeout, [&] { return failed_ || upToDate_ >= passes; });
}

std::string RunDriver::error() const {
    return failed_ ? api_->errorState.getError() : "";
}
