#pragma once
// The progress screen: spinner, percentage, downloaded mebibytes and messages. It starts the
// version check, the file check and the downloads from the model's events, and the shortcut
// and exit once everything is up to date.
//
// Threads: onEvent and onBytesReceived run on pool workers (both may download at once);
// they record status keys, post tasks or add to the received-bytes counter, and take no GUI
// lock. update() runs on the render thread and turns the counter into the size line.
//
// Lifetime: the downloads do not hear the screen directly but through relay_, which they hold
// and the destructor detaches first. So a download that outlives the screen (an error screen
// replaced it while the other worker still downloads) never reaches it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "net/curl_listener.h"
#include "net/curl_listener_relay.h"
#include "updater/ui/window_state_base.h"

namespace updater::states {

class UpdateWindowState final : public WindowStateBase,
                                public IListenerBase<UpdateStateEvents>,
                                public CURLListener {
public:
    explicit UpdateWindowState(UpdaterWindow* window);
    ~UpdateWindowState() override;

    bool update(const GUIFrame& frame) override;
    void onEvent(UpdateStateEvents event) override;
    using WindowStateBase::onEvent;
    void onBytesReceived(std::size_t count) override;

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
    std::atomic<std::uint64_t> bytesReceived_{0};
    std::uint64_t shownMiB_ = 0;  // render thread
    const std::shared_ptr<CURLListenerRelay> relay_;
};

}  // namespace updater::states
