#include "updater/ui/updater_window.h"

#include "graphics/glfw.h"
#include "gui/player_gui.h"
#include "updater/ui/update_window_state.h"
#include "updater/ui/window_icon.h"
#include "updater/ui/window_state_base.h"

namespace updater {

UpdaterWindow::UpdaterWindow(UpdaterSettings settings, Services services)
    : api_(std::make_unique<UpdaterApi>(std::move(settings), std::move(services))),
      run_(std::make_unique<UpdateRun>(*api_, *this)) {}

UpdaterWindow::~UpdaterWindow() {
    // The render thread calls this window's hooks: stop it before the members go.
    closeSequence();
    api_->pool.stop();  // also when the window never opened: no task may reach the run after
    run_.reset();
    api_.reset();
}

void UpdaterWindow::setStartupArguments(const std::string& branch, const std::string& commandLine) {
    run_->setStartupArguments(branch, commandLine);
}

PlayerGUI& UpdaterWindow::playerGui() {
    return *gui_;
}

std::shared_ptr<GUIRoot> UpdaterWindow::createGui(AbstractGraphicsContext& context) {
    auto gui = std::make_shared<PlayerGUI>(context);
    gui_ = gui.get();
    return gui;
}

std::shared_ptr<states::WindowStateBase> UpdaterWindow::currentState() {
    std::lock_guard<std::mutex> guard(stateLock_);
    return currentState_;
}

void UpdaterWindow::show(Screen screen) {
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        nextScreen_ = screen;
    }
    requestRedraw();  // an idle window builds it at once, not within 10 ms
}

void UpdaterWindow::onUpdate() {
    Screen screen;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (!nextScreen_ || stopped_)
            return;
        screen = *std::exchange(nextScreen_, std::nullopt);
    }
    // Built outside the screen lock: a screen's construction reads the model, whose listeners
    // may be asking for the next screen meanwhile.
    std::shared_ptr<states::WindowStateBase> previous = makeScreen(screen);
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        std::swap(previous, currentState_);
    }
}  // the previous screen is destroyed here, outside its own update, removing its listeners

std::shared_ptr<states::WindowStateBase> UpdaterWindow::makeScreen(Screen screen) {
    switch (screen) {
        case Screen::kLoading:
            return std::make_shared<states::LoadingState>(this);
        case Screen::kFirewallConsent:
            return std::make_shared<states::AddFirewallRuleState>(this);
        case Screen::kUpdate:
            return std::make_shared<states::UpdateWindowState>(this);
        case Screen::kError:
            return std::make_shared<states::ErrorWindowState>(this);
    }
    return nullptr;
}

void UpdaterWindow::onCreated() {
    run_->start();
    setWindowIcon();
}

void UpdaterWindow::onDestroy() {
    // The pool first: no task may ask for a screen or call back into one after this.
    api_->pool.stop();
    std::shared_ptr<states::WindowStateBase> current;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        stopped_ = true;
        current = std::move(currentState_);
    }
}

void UpdaterWindow::close() {
    glfwSetWindowShouldClose(window(), GLFW_TRUE);
    glfwPostEmptyEvent();
}

void UpdaterWindow::setWindowIcon() {
    applyWindowIcon(window());
}

}  // namespace updater
