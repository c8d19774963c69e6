#include "updater/ui/updater_window.h"

#include "graphics/glfw.h"
#include "gui/player_gui.h"
#include "updater/tasks/run_frame_tasks.h"
#include "updater/ui/update_window_state.h"
#include "updater/ui/window_icon.h"
#include "updater/ui/window_state_base.h"

namespace updater {

UpdaterWindow::UpdaterWindow(UpdaterSettings settings, Services services)
    : api_(std::make_unique<UpdaterApi>(std::move(settings), std::move(services))) {}

UpdaterWindow::~UpdaterWindow() {
    // The render thread calls this window's hooks: stop it before the members go.
    closeSequence();
    api_.reset();
}

void UpdaterWindow::setStartupArguments(const std::string& branch, const std::string& commandLine) {
    std::lock_guard<std::mutex> guard(argumentsLock_);
    branch_ = branch;
    commandLine_ = commandLine;
}

std::string UpdaterWindow::branch() const {
    std::lock_guard<std::mutex> guard(argumentsLock_);
    return branch_;
}

std::string UpdaterWindow::commandLine() const {
    std::lock_guard<std::mutex> guard(argumentsLock_);
    return commandLine_;
}

PlayerGUI& UpdaterWindow::playerGui() {
    return *gui_;
}

std::shared_ptr<GUIRoot> UpdaterWindow::createGui(AbstractGraphicsContext& context) {
    auto gui = std::make_shared<PlayerGUI>(context);
    gui_ = gui.get();
    return gui;
}

void UpdaterWindow::setNextState(std::shared_ptr<states::WindowStateBase> state) {
    std::shared_ptr<states::WindowStateBase> replaced;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        replaced = std::exchange(nextState_, std::move(state));
    }
    requestRedraw();
}  // a screen that never became current is released here, outside the lock

std::shared_ptr<states::WindowStateBase> UpdaterWindow::currentState() {
    std::lock_guard<std::mutex> guard(stateLock_);
    return currentState_;
}

void UpdaterWindow::onUpdate() {
    std::shared_ptr<states::WindowStateBase> previous;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (!nextState_)
            return;
        previous = std::exchange(currentState_, std::move(nextState_));
    }
}  // the previous screen is destroyed here, removing its listeners and widgets

void UpdaterWindow::onCreated() {
    setNextState(std::make_shared<states::LoadingState>(this));
    // The ".remove" sweep waits for the installation folder to be chosen (the folder tasks).
    api_->pool.post(std::make_shared<tasks::CheckFirewallTask>(this));
    setWindowIcon();
}

void UpdaterWindow::onDestroy() {
    // The pool first: no task may hand over a screen or call back into one after this.
    api_->pool.stop();
    std::shared_ptr<states::WindowStateBase> current, next;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        current = std::move(currentState_);
        next = std::move(nextState_);
    }
}

void UpdaterWindow::showFirewallConsentScreen() {
    GUIBuildLock lock(*gui_);
    setNextState(std::make_shared<states::AddFirewallRuleState>(this));
}

void UpdaterWindow::showUpdateScreen() {
    GUIBuildLock lock(*gui_);
    setNextState(std::make_shared<states::UpdateWindowState>(this));
}

void UpdaterWindow::requestClose() {
    glfwSetWindowShouldClose(window(), GLFW_TRUE);
    glfwPostEmptyEvent();
}

void UpdaterWindow::setWindowIcon() {
    applyWindowIcon(window());
}

}  // namespace updater
