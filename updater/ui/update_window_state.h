#pragma once
// The progress screen: spinner, percentage, downloaded mebibytes and messages, all read from
// the run's model. A screen built after the list arrived (the window builds it at its next
// frame) catches up from the model first, then follows its events.
//
// Threads: onEvent runs on pool workers and only records a status key, taking no GUI lock.
// update() runs on the render thread and reads the model's received-bytes counter each frame.

#include <chrono>
#include <cstdint>
#include <memory>

#include "updater/states/events.h"
#include "updater/states/listener_base.h"
#include "updater/ui/window_state_base.h"

namespace updater::states {

class UpdateWindowState final : public WindowStateBase, public IListenerBase<UpdateStateEvents> {
public:
    explicit UpdateWindowState(UpdaterWindow* window);
    ~UpdateWindowState() override;

    bool update(const GUIFrame& frame) override;
    void onEvent(UpdateStateEvents event) override;

    const std::shared_ptr<Static>& percentText() const { return percentText_; }
    const std::shared_ptr<Static>& sizeText() const { return sizeText_; }
    const std::shared_ptr<ImageButton>& spinner() const { return spinner_; }

private:
    // True when the spinner turned.
    bool stepSpinner();
    // Shows the size line once bytes arrived and its whole mebibytes; true when it changed.
    bool showReceivedSize();

    using Clock = std::chrono::steady_clock;
    Clock::time_point lastStep_;
    Clock::time_point cycleStart_;
    std::shared_ptr<ImageButton> spinner_;
    std::shared_ptr<Static> percentText_;
    std::shared_ptr<Static> sizeText_;
    std::uint64_t shownMiB_ = 0;  // render thread
};

}  // namespace updater::states
