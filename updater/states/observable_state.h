#pragma once
// The listener part shared by the update and error states.
//
// Locks: dataLock (recursive) guards the derived state's data and is held through every
// notification; listenersLock_ guards the listener set and the calls in progress and is
// never held while a callback runs. Order: dataLock before listenersLock_.
//
// removeListener() may be called from any thread. When it returns, the listener is not
// being called on any other thread and will not be called again, so its owner may destroy
// it. A listener may remove itself from inside its own callback (the call in progress on
// the same thread is not waited for).

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "updater/states/listener_base.h"

namespace updater::states {

template <typename Event>
class ObservableState {
public:
    using Listener = IListenerBase<Event>;

    void addListener(Listener* listener) {
        std::lock_guard<std::mutex> guard(listenersLock_);
        listeners_.insert(listener);
    }

    void removeListener(Listener* listener) {
        std::unique_lock<std::mutex> guard(listenersLock_);
        listeners_.erase(listener);
        const auto self = std::this_thread::get_id();
        callEnded_.wait(guard, [&] {
            return std::none_of(calls_.begin(), calls_.end(), [&](const Call& call) {
                return call.first == listener && call.second != self;
            });
        });
    }

protected:
    ObservableState() = default;
    ~ObservableState() = default;

    // Calls every listener registered when the loop reaches it, on this thread, with
    // dataLock held by the caller. A listener removed meanwhile is skipped.
    void notify(Event event) {
        std::vector<Listener*> snapshot;
        {
            std::lock_guard<std::mutex> guard(listenersLock_);
            snapshot.assign(listeners_.begin(), listeners_.end());
        }
        const auto self = std::this_thread::get_id();
        for (Listener* listener : snapshot) {
            {
                std::lock_guard<std::mutex> guard(listenersLock_);
                if (listeners_.count(listener) == 0)
                    continue;
                calls_.emplace_back(listener, self);
            }
            listener->onEvent(event);
            {
                std::lock_guard<std::mutex> guard(listenersLock_);
                calls_.erase(std::find(calls_.begin(), calls_.end(), Call(listener, self)));
            }
            callEnded_.notify_all();
        }
    }

    std::recursive_mutex dataLock;

private:
    using Call = std::pair<Listener*, std::thread::id>;

    std::mutex listenersLock_;
    std::condition_variable callEnded_;
    std::set<Listener*> listeners_;
    std::vector<Call> calls_;  // callbacks in progress, innermost last
};

}  // namespace updater::states
