#pragma once
// The update run, from the firewall check to the player's start, in one place: which task
// follows which, which screen shows, when the run ends. Every step is a task on the update
// pool; the run posts the next one when a task reports (RunHost) or the model raises an event.
// In the order of a run (update_run.cpp reads the same way):
//
//  1. start: the loading screen, then CheckFirewallTask.
//  2. firewallChecked: blocked, the consent screen, whose answer runs StartAddFirewallRule
//     ("Yes") and StartCheckWorkingFolderTask on the GUI thread; else StartCheckWorkingFolderTask
//     at once. The folder tasks choose the installation folder and end in
//     SelectWorkingFolderTask.
//  3. installFolderSelected: the folder's lock, the ".remove" sweep, the update screen, the
//     server list and the probes (UpdateServersTestTask, which selects the fastest server).
//  4. UpdateServerSelected: StartUpdateTask, the version check.
//  5. UpdateListReceived: the file check.
//  6. FilesNeedUpdate: the downloads and removals.
//  7. AllFilesUpToDate: AddShortCutTask, then ExitTask starts the player; playerStarted closes.
//  ErrorOccurred, at any step: the error screen, whose "Exit" ends the process.
//
// Threads: start() on the window's thread; the events and the task reports on pool workers;
// the answers' commands where a button runs them. Nothing here waits for the GUI.
//
// Lifetime: api and view outlive the run. Every task the run posts holds it as a raw
// RunHost, so the owner stops api.pool before it destroys the run; the downloads reach it
// only through relay_, which the destructor detaches.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "net/curl_listener.h"
#include "net/curl_listener_relay.h"
#include "updater/run/run_view.h"
#include "updater/states/events.h"
#include "updater/states/listener_base.h"
#include "updater/tasks/run_host.h"
#include "updater/updater_api.h"

namespace updater {

class UpdateRun final : public RunHost,
                        public RunAnswers,
                        public states::IListenerBase<states::UpdateStateEvents>,
                        public states::IListenerBase<states::ErrorStateEvents>,
                        public CURLListener {
public:
    UpdateRun(UpdaterApi& api, RunView& view);
    ~UpdateRun() override;

    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // The release branch and the command line handed on to the player.
    void setStartupArguments(const std::string& branch, const std::string& commandLine);

    void start();

    // RunHost
    UpdaterApi& updaterApi() override { return api_; }
    std::string branch() const override;
    std::string commandLine() const override;
    void firewallChecked(bool blocksClient) override;
    bool installFolderSelected() override;
    void playerStarted() override;

    // RunAnswers. The consent commands act on the first answer only.
    TaskBase::Ptr firewallConsentCommand(bool allow) override;
    TaskBase::Ptr exitCommand() override;

    void onEvent(states::UpdateStateEvents event) override;
    void onEvent(states::ErrorStateEvents event) override;
    // The downloads' received bytes, counted in the model for the update screen.
    void onBytesReceived(std::size_t count) override;

private:
    UpdaterApi& api_;
    RunView& view_;
    std::atomic<bool> consentAnswered_{false};
    mutable std::mutex argumentsLock_;
    std::string branch_;
    std::string commandLine_;
    const std::shared_ptr<CURLListenerRelay> relay_;
};

}  // namespace updater
