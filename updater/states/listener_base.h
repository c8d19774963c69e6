#pragma once

namespace updater::states {

// Receives the events of one state. Called on the thread that changed the state, with the
// state's data lock held: a listener never waits for the GUI or another thread that may call
// into the same state. It must remove itself before it is destroyed.
template <typename Event>
class IListenerBase {
public:
    virtual ~IListenerBase() = default;
    virtual void onEvent(Event event) = 0;
};

}  // namespace updater::states
