/*
 * Builds the loading, consent and error screens from widgets placed by the GUI's size. The base
 * constructor stores that size, and the derived constructors then lay out logo, message and
 * buttons from it. Buttons run commands obtained from the run, while status keys pass from the
 * posting thread to the taking one through a map of flags under pendingLock_.
 */
#include "updater/ui/window_state_base.h"

#include "gui/player_gui.h"
#include "updater/ui/updater_window.h"

namespace updater::states {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kHoverOrange = 0xFF3E78FB;
constexpr std::int32_t kButtonHeight = 55;

}  // namespace

// Needs the window's GUI to exist already, as playerGui() dereferences it. The base is built from
// owner because the window member is not yet set at that point.
WindowStateBase::WindowStateBase(UpdaterWindow* owner) : Widget(owner->playerGui()), window(owner) {
    PlayerGUI& gui = window->playerGui();
    gui.getSize(W, H);
    background =
        std::make_shared<ImageButton>(gui, false, gui.getSurface("updater"), Rect{1, 1, 860, 553});
    gui.setWidgetEnabled(background.get(), false);
}

void WindowStateBase::addHeader() {
    PlayerGUI& gui = window->playerGui();
    logo =
        std::make_shared<ImageButton>(gui, false, gui.getSurface("updater"), Rect{1, 556, 510, 50});
    logo->x = (W - logo->w) / 2;
    logo->y = H / 3 - logo->h / 2;
}

// Builds a new widget on each call, so a pointer taken earlier from messageWidget() keeps
// referring to the old text.
void WindowStateBase::setMessage(const std::string& text) {
    PlayerGUI& gui = window->playerGui();
    message_ =
        std::make_shared<Static>(gui, text, Static::kWrapCenter, gui.getFont("default"), kWhite);
    message_->x = 0;
    message_->y = H / 2;
    message_->layoutDirty = true;
    message_->w = W;
}

std::shared_ptr<Button> WindowStateBase::makeButton(const std::string& text,
                                                    const std::string& font, std::int32_t x,
                                                    std::int32_t y) {
    PlayerGUI& gui = window->playerGui();
    auto button = std::make_shared<Button>(gui, text, gui.getFont(font));
    button->flat = true;
    button->outlined = true;
    button->borderWidth = 1;
    button->borderColor = kWhite;
    button->backgroundColor = 0;
    button->backgroundHoverColor = kHoverOrange;
    button->textColor = kWhite;
    button->textHoverColor = kWhite;
    button->w = buttonWidth;
    button->h = kButtonHeight;
    button->x = x;
    button->y = y;
    return button;
}

// Posting a key again before it is taken leaves one flag set, so repeats merge into a single
// event. The lock is released before the wake-up call.
void WindowStateBase::postEvent(const std::string& key) {
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        pending_[key] = true;
    }
    window->wakeRenderThread();  // an idle window takes the key at once, not within 10 ms
}

// Reads and clears the flag under one lock, so each post is seen by one taker at most; a key never
// posted gives false and adds no entry.
bool WindowStateBase::takeEvent(const std::string& key) {
    std::lock_guard<std::mutex> guard(pendingLock_);
    const auto found = pending_.find(key);
    if (found == pending_.end())
        return false;
    return std::exchange(found->second, false);
}

LoadingState::LoadingState(UpdaterWindow* window) : WindowStateBase(window) {
    addHeader();
    setMessage("Loading...");
}

AddFirewallRuleState::AddFirewallRuleState(UpdaterWindow* window) : WindowStateBase(window) {
    addHeader();
    setMessage(
        "Brumewell needs to create a firewall exception in order to run, would you like to "
        "continue?");
    RunAnswers& answers = window->answers();
    const std::int32_t y = (H / 3) * 2;
    // Centres the pair with a gap of 20: for W = 1280, x starts at (1280 - 460) / 2 = 410 and the
    // second button lands at 650, leaving 410 on the right.
    std::int32_t x = (W - (buttonWidth * 2 + 20)) / 2;
    for (const auto& [text, allow] :
         {std::pair<const char*, bool>{"Yes", true}, std::pair<const char*, bool>{"No", false}}) {
        auto button = makeButton(text, "updater-bold", x, y);
        button->setCommand(answers.firewallConsentCommand(allow));
        buttons_.push_back(button);
        x += button->w + 20;
    }
}

ErrorWindowState::ErrorWindowState(UpdaterWindow* window) : WindowStateBase(window) {
    addHeader();
    // The text is read once, here, so the error must be stored before this screen is built.
    setMessage(window->updaterApi().errorState.getError());
    exitButton_ = makeButton("Exit", "default", (W - buttonWidth) / 2, (H / 3) * 2);
    exitButton_->setCommand(window->answers().exitCommand());
}

}  // namespace updater::states
