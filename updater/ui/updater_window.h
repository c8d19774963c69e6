#pragma once
// The updater's main window: the application window that shows an update run. It owns the
// run's model (UpdaterApi) and the run (UpdateRun), and is the run's view: the one place
// where screens are switched.
//
// Threads: built, initialised and destroyed on the main thread. show() and close() may be
// called from any thread (the run calls them from pool workers and model listeners); they
// only record the screen asked for, which onUpdate builds on the render thread under
// guiLock. stateLock_ only guards the screen values and is never held while another lock is
// requested.
//
// Lifetime: the pool stops in onDestroy, before the screens go; the run goes after the pool
// stopped and before its model (see the destructor).

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "graphics/glfw_app_window.h"
#include "updater/run/run_view.h"
#include "updater/run/update_run.h"
#include "updater/services.h"
#include "updater/updater_api.h"
#include "updater/updater_settings.h"

class PlayerGUI;

namespace updater {

namespace states {
class WindowStateBase;
}

class UpdaterWindow final : public GLFWAppMainWindow, public RunView {
public:
    explicit UpdaterWindow(UpdaterSettings settings = {}, Services services = {});
    ~UpdaterWindow() override;

    void setStartupArguments(const std::string& branch, const std::string& commandLine);

    std::shared_ptr<states::WindowStateBase> currentState();
    PlayerGUI& playerGui();
    UpdaterApi& updaterApi() { return *api_; }
    RunAnswers& answers() { return *run_; }

    // RunView
    void show(Screen screen) override;
    void close() override;

    // GLFWAppWindow
    void onUpdate() override;
    void onCreated() override;
    void onDestroy() override;
    std::shared_ptr<GUIRoot> createGui(AbstractGraphicsContext& context) override;

private:
    // Every screen is made here, from its value.
    std::shared_ptr<states::WindowStateBase> makeScreen(Screen screen);
    void setWindowIcon();

    std::unique_ptr<UpdaterApi> api_;
    std::unique_ptr<UpdateRun> run_;
    PlayerGUI* gui_ = nullptr;  // owned by the window base, which releases it after onDestroy
    std::mutex stateLock_;
    std::optional<Screen> nextScreen_;
    bool stopped_ = false;  // onDestroy ran: no screen is built any more
    std::shared_ptr<states::WindowStateBase> currentState_;
};

}  // namespace updater
