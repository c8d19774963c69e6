#include "tests/updater/run_driver.h"

#include "updater/tasks/run_frame_tasks.h"

using namespace updater;

RunDriver::RunDriver(UpdaterSettings settings, std::filesystem::path installFolder,
                     std::string branch, std::optional<Services> services, std::string commandLine)
    : installFolder_(std::move(installFolder)),
      fake_(installFolder_.parent_path() / "app" / "BrumewellClient", installFolder_.parent_path()),
      api_(std::make_unique<UpdaterApi>(std::move(settings),
                                        services ? std::move(*services) : fake_.services)),
      run_(std::make_unique<UpdateRun>(*api_, *this)) {
    run_->setStartupArguments(branch, commandLine);
    api_->updateState.addListener(this);
    api_->errorState.addListener(this);
}

RunDriver::~RunDriver() {
    api_->updateState.removeListener(this);
    api_->errorState.removeListener(this);
    api_->pool.stop();  // no task may reach the run after it goes
    run_.reset();
    api_.reset();
}

void RunDriver::start() {
    api_->updateState.setWorkingFolder(tasks::kUserInstallKey,
                                       {installFolder_, true, true, true, 0});
    api_->pool.post(
        std::make_shared<tasks::SelectWorkingFolderTask>(run_.get(), tasks::kUserInstallKey));
}

void RunDriver::startFromFirewallCheck() {
    run_->start();
}

void RunDriver::answerFirewallConsent(bool allow) {
    run_->firewallConsentCommand(allow)->Execute(nullptr);
}

void RunDriver::show(Screen screen) {
    if (screen == Screen::kFirewallConsent)
        consentShown_ = true;
    if (screen == Screen::kUpdate)
        updateScreenShown_ = true;
    changed();
}

void RunDriver::close() {
    closeRequested_ = true;
    changed();
}

bool RunDriver::waitForCloseOrConsent(std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout,
                             [&] { return failed_ || consentShown_ || closeRequested_; });
}

void RunDriver::onEvent(states::UpdateStateEvents event) {
    if (event != states::AllFilesUpToDate)
        return;
    ++upToDate_;
    changed();
}

void RunDriver::onEvent(states::ErrorStateEvents) {
    failed_ = true;
    changed();
}

void RunDriver::changed() {
    std::lock_guard<std::mutex> guard(lock_);
    changed_.notify_all();
}

bool RunDriver::waitForEnd(int passes, std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return failed_ || upToDate_ >= passes; });
}

std::string RunDriver::error() const {
    return failed_ ? api_->errorState.getError() : "";
}
