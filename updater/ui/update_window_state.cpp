/*
 * Shows the progress of an update as a turning spinner with a percentage, a message and the
 * received size. Changes in the update state arrive as listener calls, which only post keyed
 * events; the widgets change later, when update() takes those keys. The received size is instead
 * read from the state on each update. The result of update() says whether anything visible
 * changed, so each helper reports its own changes.
 */
#include "updater/ui/update_window_state.h"

#include <string>

#include "gui/player_gui.h"
#include "updater/ui/updater_window.h"

namespace updater::states {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::int64_t kCycleMs = 5000;

}  // namespace

UpdateWindowState::UpdateWindowState(UpdaterWindow* window) : WindowStateBase(window) {
    PlayerGUI& gui = window->playerGui();
    spinner_ =
        std::make_shared<ImageButton>(gui, false, gui.getSurface("updater"), Rect{863, 1, 98, 98});
    percentText_ = std::make_shared<Static>(gui, " ", Static::kWrapCenter,
                                            gui.getFont("updater-bold"), kWhite);
    sizeText_ = std::make_shared<Static>(gui, " ", Static::kWrapCenter,
                                         gui.getFont("updater-bold-small"), kWhite);
    addHeader();
    setMessage("Checking updates...");

    // With a height of 600, y0 is 420: the spinner is centred at 425, half the text's height below
    // y0. The text's own position here is provisional, as update() centres it on the spinner.
    const std::int32_t y0 = (H / 3) * 2 + 20;
    percentText_->x = 0;
    percentText_->y = y0;
    percentText_->layoutDirty = true;
    percentText_->w = W;
    percentText_->h = 10;
    gui.centerOn(spinner_.get(), W / 2, y0 + percentText_->h / 2);
    gui.setWidgetEnabled(spinner_.get(), false);
    gui.setWidgetVisible(sizeText_.get(), false);
    percentText_->y = y0 + 50;
    sizeText_->w = W;
    sizeText_->h = 10;

    lastStep_ = cycleStart_ = Clock::now();
    UpdateState& state = window->updaterApi().updateState;
    // Registered before the state is read below; in the opposite order, a change between the
    // reading and the registration would be lost.
    state.addListener(this);
    // What happened before this screen was built; an event that comes meanwhile only sets
    // the same key again.
    if (state.hasUpdateList()) {
        postEvent("update_list");
        postEvent("progress");
    }
    if (state.allFilesUpToDate())
        postEvent("all_downloaded");
}

UpdateWindowState::~UpdateWindowState() {
    // The state holds a plain pointer to this screen, which must not stay registered once the
    // screen is gone.
    window->updaterApi().updateState.removeListener(this);
}

void UpdateWindowState::onEvent(UpdateStateEvents event) {
    switch (event) {
        case UpdateListReceived:
            postEvent("update_list");
            break;
        case ProgressChanged:
            postEvent("progress");
            break;
        case AllFilesUpToDate:
            postEvent("all_downloaded");
            break;
        case UpdateServerSelected:
        case FilesNeedUpdate:
        case FileUpdated:
            break;
    }
}

bool UpdateWindowState::showReceivedSize() {
    const std::uint64_t total = window->updaterApi().updateState.getReceivedBytes();
    if (total == 0)
        return false;
    PlayerGUI& gui = window->playerGui();
    bool changed = false;
    if (!sizeText_->visible) {
        gui.setWidgetVisible(sizeText_.get(), true);
        changed = true;
    }
    // Shifting by 20 divides by 1048576 and rounds down: 5767168 bytes, or 5.5 MiB, show as "5
    // Mb". The text is rebuilt only when this whole number changes.
    const std::uint64_t mebibytes = total >> 20;
    if (mebibytes != shownMiB_) {
        shownMiB_ = mebibytes;
        sizeText_->setText(std::to_string(mebibytes) + " Mb");
        sizeText_->layoutDirty = true;
        changed = true;
    }
    return changed;
}

bool UpdateWindowState::stepSpinner() {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto now = Clock::now();
    const std::int64_t b = duration_cast<milliseconds>(now - cycleStart_).count();
    if (b > kCycleMs)
        cycleStart_ = now;
    if (duration_cast<milliseconds>(now - lastStep_).count() > 16) {
        // The step grows for the first half of the cycle and shrinks in the second: s is 1000 at
        // both 1000 ms and 4000 ms, and peaks at 2500, a turn of about 0.335 radians. The constant
        // added keeps the spinner moving when s is 0.
        const std::int64_t s = b > kCycleMs / 2 ? kCycleMs - b : b;
        spinner_->angle += static_cast<float>(s / 50000.0 * 2 * 3.14159265) + 0.020943951f;
        lastStep_ = now;
        return true;  // a turned spinner is a new frame
    }
    return false;
}

bool UpdateWindowState::update(const GUIFrame& frame) {
    PlayerGUI& gui = window->playerGui();
    // The percentage is placed first because the size text takes its position from it.
    gui.centerOn(percentText_.get(), spinner_->x + spinner_->w / 2, spinner_->y + spinner_->h / 2);
    gui.centerOn(sizeText_.get(), percentText_->x + percentText_->w / 2,
                 percentText_->y + percentText_->h / 2 + 90);
    bool changed = false;
    if (takeEvent("progress")) {
        percentText_->setText(
            std::to_string(window->updaterApi().updateState.getProgressPercent()) + "%");
        percentText_->layoutDirty = true;
        changed = true;
    }
    if (takeEvent("update_list")) {
        message_->setText("Downloading updates, please wait...");
        message_->layoutDirty = true;
        changed = true;
    }
    // Handled after "update_list", so that when both are pending the final message is the one left
    // showing.
    if (takeEvent("all_downloaded")) {
        message_->setText("Everything is ready");
        message_->layoutDirty = true;
        changed = true;
    }
    // The call stands left of the || so that it runs even when changed is already true; the two
    // lines after it keep the same order for the same reason.
    changed = showReceivedSize() || changed;
    changed = stepSpinner() || changed;
    return WindowStateBase::update(frame) || changed;
}

}  // namespace updater::states
