#pragma once
// The two sides between an update run and whoever shows it. RunView is what the run needs
// from the window: a screen, and closing. RunAnswers is what the user answers the run, as
// the commands a screen's buttons run. The screens read everything else they show from the
// run's model (UpdaterApi's states).

#include "tasks/task_base.h"

namespace updater {

// One value per screen; the window builds the screen for it.
enum class Screen {
    kLoading,
    kFirewallConsent,
    kUpdate,
    kError,
};

// Threads: any thread, a model listener's callback included, so neither call waits for the
// GUI: the screen is built on the render thread at its next frame, the latest asked for wins.
class RunView {
public:
    virtual void show(Screen screen) = 0;
    // Ends the window's loop and closes it.
    virtual void close() = 0;

protected:
    ~RunView() = default;
};

// Each answer is a command for a button, run on the GUI thread when the user clicks.
class RunAnswers {
public:
    // The consent screen's "Yes" (allow) or "No".
    virtual TaskBase::Ptr firewallConsentCommand(bool allow) = 0;
    // The error screen's "Exit".
    virtual TaskBase::Ptr exitCommand() = 0;

protected:
    ~RunAnswers() = default;
};

}  // namespace updater
