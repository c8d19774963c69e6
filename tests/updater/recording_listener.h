#pragma once
// A listener that records the events it hears, from any thread.

#include <mutex>
#include <vector>

#include "updater/states/listener_base.h"

template <typename Event>
class RecordingListener : public updater::states::IListenerBase<Event> {
public:
    void onEvent(Event event) override {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(event);
    }
    std::vector<Event> take() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::exchange(events_, {});
    }

private:
    std::mutex lock_;
    std::vector<Event> events_;
};
