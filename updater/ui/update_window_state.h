#pragma once
// The progress screen: spinner, percentage, downloaded mebibytes and messages. It starts the
// version check, the file check and the downloads from the model's events, and the shortcut
// and exit once everything is up to date.
//
// Threads: onEvent and onBytesReceived run on pool workers (both may download at once);
// they record status keys, post tasks or count bytes, and take no GUI lock. update() runs on
// the render thread and shows what was counted.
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
    void stepSpinner();
    bool showReceivedSize();

    using Clock = std::chrono::steady_clock;
    Clock::time_point lastStep_;
    Clock::time_point cycleStart_;
    std::shared_ptr<ImageButton> spinner_;
    std::shared_ptr<Static> percentText_;
    std::shared_ptr<Static> sizeText_;
    std::atomic<std::uint64_t> bytesReceived_{0};
    std::uint64_t shownMiB_ = 0;  // render thread only
    const std::shared_ptr<CURLListenerRelay> relay_;
};

}  // namespace updater::states
