#pragma once
// Drives an update run without a window: it plays the update screen's reactions (version
// check on UpdateServerSelected, file check on UpdateListReceived, downloads on
// FilesNeedUpdate) and records how the run ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "net/curl_listener.h"
#include "net/curl_listener_relay.h"
#include "updater/services.h"
#include "updater/states/listener_base.h"
#include "updater/updater_api.h"
#include "updater/updater_window_host.h"

class RunDriver : public updater::UpdaterWindowHost,
                  public updater::states::IListenerBase<updater::states::UpdateStateEvents>,
                  public updater::states::IListenerBase<updater::states::ErrorStateEvents>,
                  public CURLListener {
public:
    RunDriver(updater::UpdaterSettings settings, std::filesystem::path installFolder,
              std::string branch = "", updater::Services services = {},
              std::string commandLine = "");
    ~RunDriver() override;

    // Chooses the install folder and starts the server test, as the folder choice does.
    void start();

    // The whole run as the window starts it: firewall check, folder choice, ... and, once
    // every file is up to date, the shortcut and the player's start.
    void startFromFirewallCheck();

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
    std::uint64_t bytesReceived() const { return bytes_; }

    // UpdaterWindowHost
    updater::UpdaterApi& updaterApi() override { return *api_; }
    std::string branch() const override { return branch_; }
    std::string commandLine() const override { return commandLine_; }
    void showFirewallConsentScreen() override;
    void showUpdateScreen() override { updateScreenShown_ = true; }
    void requestClose() override;

    void onEvent(updater::states::UpdateStateEvents event) override;
    void onEvent(updater::states::ErrorStateEvents event) override;
    void onBytesReceived(std::size_t count) override { bytes_ += count; }

private:
    void changed();

    std::unique_ptr<updater::UpdaterApi> api_;
    std::filesystem::path installFolder_;
    std::string branch_;
    std::string commandLine_;
    std::atomic<bool> finishRun_{false};
    std::atomic<bool> consentShown_{false};
    std::atomic<bool> closeRequested_{false};
    std::atomic<bool> updateScreenShown_{false};
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::atomic<int> upToDate_{0};
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> bytes_{0};
    const std::shared_ptr<CURLListenerRelay> relay_ = std::make_shared<CURLListenerRelay>(*this);
};
