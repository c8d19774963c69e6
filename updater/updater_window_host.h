#pragma once
// What the run's frame tasks need of the updater window: its branch and command line, its
// update model and the next screen. The window implements it; tests drive a run without one.
// Any thread may call it.

#include <string>

namespace updater {

class UpdaterApi;

class UpdaterWindowHost {
public:
    virtual UpdaterApi& updaterApi() = 0;
    virtual std::string branch() const = 0;
    virtual std::string commandLine() const = 0;

    // Builds the screen (under the GUI build lock) and makes it the next one.
    virtual void showFirewallConsentScreen() = 0;
    virtual void showUpdateScreen() = 0;

    // Asks the window's loop to end and the window to close.
    virtual void requestClose() = 0;

protected:
    ~UpdaterWindowHost() = default;
};

}  // namespace updater
