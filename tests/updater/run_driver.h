#pragma once
// The real update run without a window: RunDriver is the run's view (RunView) and records
// which screens the run asks for and whether it closes; the run, its tasks and its model are
// the real ones. It also plays the user: the consent answer, as a button would run it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tests/updater/fake_system.h"
#include "updater/run/run_view.h"
#include "updater/run/update_run.h"
#include "updater/services.h"
#include "updater/states/listener_base.h"
#include "updater/updater_api.h"

class RunDriver : public updater::RunView,
                  public updater::states::IListenerBase<updater::states::UpdateStateEvents>,
                  public updater::states::IListenerBase<updater::states::ErrorStateEvents> {
public:
    // Without services, the run gets recording fakes (nothing is started or linked) whose
    // per-user folder is the install folder's parent.
    RunDriver(updater::UpdaterSettings settings, std::filesystem::path installFolder,
              std::string branch = "", std::optional<updater::Services> services = {},
              std::string commandLine = "");
    ~RunDriver() override;

    // Chooses the install folder, as the folder tasks would, and goes on from there.
    void start();

    // The whole run as the window starts it: firewall check, folder choice, ... and, once
    // every file is up to date, the shortcut and the player's start.
    void startFromFirewallCheck();

    // The user's answer on the consent screen, run on this thread as a button runs it.
    void answerFirewallConsent(bool allow);

    // Waits until the window was asked to close, the consent screen was asked for, or an
    // error came.
    bool waitForCloseOrConsent(std::chrono::seconds timeout = std::chrono::seconds(120));
    bool consentShown() const { return consentShown_; }
    bool closeRequested() const { return closeRequested_; }
    bool updateScreenShown() const { return updateScreenShown_; }

    // Waits until AllFilesUpToDate was raised `passes` times in all, or an error came.
    bool waitForEnd(int passes = 1, std::chrono::seconds timeout = std::chrono::seconds(120));

    int upToDateCount() const { return upToDate_; }
    std::string error() const;
    std::uint64_t bytesReceived() { return api_->updateState.getReceivedBytes(); }

    updater::UpdaterApi& updaterApi() { return *api_; }
    updater::UpdateRun& run() { return *run_; }

    // RunView
    void show(updater::Screen screen) override;
    void close() override;

    void onEvent(updater::states::UpdateStateEvents event) override;
    void onEvent(updater::states::ErrorStateEvents event) override;

private:
    void changed();

    std::filesystem::path installFolder_;
    FakeSystem fake_;
    std::unique_ptr<updater::UpdaterApi> api_;
    std::unique_ptr<updater::UpdateRun> run_;
    std::atomic<bool> consentShown_{false};
    std::atomic<bool> closeRequested_{false};
    std::atomic<bool> updateScreenShown_{false};
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::atomic<int> upToDate_{0};
    std::atomic<bool> failed_{false};
};
