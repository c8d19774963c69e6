#pragma once
// A screen of the updater window: a view that owns the screen's widgets and shows the run's
// model. It posts no task and switches no screen: its buttons run the commands the run gives
// (RunAnswers), and the window builds the next screen when the run asks for it.
//
// Threads: built on the render thread (the window's onUpdate), or on another thread inside a
// GUIBuildLock; update() runs on the render thread. A screen that listens to the model gets
// its events on the worker that changed the model and only records a status key there
// (postEvent, under pendingLock_); destruction removes its listeners first, which waits for
// callbacks in progress on other threads.
//
// Lifetime: `window` outlives its screens (it releases them in onDestroy, after its pool
// stopped, and it owns the run whose commands the buttons hold).

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "gui/button.h"
#include "gui/image_button.h"
#include "gui/static.h"
#include "gui/widget.h"

namespace updater {
class UpdaterWindow;
}

namespace updater::states {

class WindowStateBase : public Widget {
public:
    explicit WindowStateBase(UpdaterWindow* window);

    void postEvent(const std::string& key);
    bool takeEvent(const std::string& key);

    const std::shared_ptr<Static>& messageWidget() const { return message_; }

protected:
    void addHeader();
    void setMessage(const std::string& text);
    // The flat, outlined look of every screen button, at the given place.
    std::shared_ptr<Button> makeButton(const std::string& text, const std::string& font,
                                       std::int32_t x, std::int32_t y);

    UpdaterWindow* window;
    std::int32_t W = 0;
    std::int32_t H = 0;
    const std::int32_t buttonWidth = 220;
    std::shared_ptr<ImageButton> background;
    std::shared_ptr<ImageButton> logo;
    std::shared_ptr<Static> message_;

private:
    std::mutex pendingLock_;
    std::map<std::string, bool> pending_;
};

class LoadingState final : public WindowStateBase {
public:
    explicit LoadingState(UpdaterWindow* window);
};

// Asks for consent to add the firewall exceptions.
class AddFirewallRuleState final : public WindowStateBase {
public:
    explicit AddFirewallRuleState(UpdaterWindow* window);

    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

private:
    std::vector<std::shared_ptr<Button>> buttons_;
};

// The run's error text and an "Exit" button that ends the process.
class ErrorWindowState final : public WindowStateBase {
public:
    explicit ErrorWindowState(UpdaterWindow* window);

private:
    std::shared_ptr<Button> exitButton_;
};

}  // namespace updater::states
