#pragma once
// The updater's main window: the application window with the update model and the screen
// switching.
//
// Threads: built, initialised and destroyed on the main thread. setNextState and the
// UpdaterWindowHost operations may be called from any thread (tasks call them from pool
// workers); onUpdate runs on the render thread under guiLock. stateLock_ only guards the
// exchange of the screen pointers and is never held while another lock is requested; a
// replaced screen is released after it is let go.

#include <memory>
#include <mutex>
#include <string>

#include "graphics/glfw_app_window.h"
#include "updater/services.h"
#include "updater/updater_api.h"
#include "updater/updater_settings.h"
#include "updater/updater_window_host.h"

class PlayerGUI;

namespace updater {

namespace states {
class WindowStateBase;
}

class UpdaterWindow final : public GLFWAppMainWindow, public UpdaterWindowHost {
public:
    explicit UpdaterWindow(UpdaterSettings settings = {}, Services services = {});
    ~UpdaterWindow() override;

    void setStartupArguments(const std::string& branch, const std::string& commandLine);

    // The screen to show from the next frame on; a screen still waiting is released.
    void setNextState(std::shared_ptr<states::WindowStateBase> state);
    std::shared_ptr<states::WindowStateBase> currentState();

    PlayerGUI& playerGui();

    // GLFWAppWindow
    void onUpdate() override;
    void onCreated() override;
    void onDestroy() override;
    std::shared_ptr<GUIRoot> createGui(AbstractGraphicsContext& context) override;

    // UpdaterWindowHost
    UpdaterApi& updaterApi() override { return *api_; }
    std::string branch() const override;
    std::string commandLine() const override;
    void showFirewallConsentScreen() override;
    void showUpdateScreen() override;
    void requestClose() override;

private:
    void setWindowIcon();

    std::unique_ptr<UpdaterApi> api_;
    PlayerGUI* gui_ = nullptr;  // owned by the window base, which releases it after onDestroy
    std::mutex stateLock_;
    std::shared_ptr<states::WindowStateBase> currentState_;
    std::shared_ptr<states::WindowStateBase> nextState_;
    mutable std::mutex argumentsLock_;
    std::string branch_;
    std::string commandLine_;
};

}  // namespace updater
