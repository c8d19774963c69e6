#pragma once
// What the frame tasks need of the run that posts them: its model, the start-up arguments,
// and where to report the outcomes that decide the run's next step. The tasks only report;
// the run (updater/run/update_run.h) chooses what follows and which screen shows.
//
// Threads: any thread. Lifetime: the run outlives every task that holds it (its owner stops
// the update pool before the run goes).

#include <string>

namespace updater {

class UpdaterApi;

class RunHost {
public:
    virtual UpdaterApi& updaterApi() = 0;
    virtual std::string branch() const = 0;
    virtual std::string commandLine() const = 0;

    // The firewall check's outcome (a failed check counts as not blocking).
    virtual void firewallChecked(bool blocksClient) = 0;
    // The chosen installation folder (an absolute path) is selected in the model; what the
    // run does in it next. The answer is the selecting task's result: false runs that task's
    // failure follow-ups, as any failed task does.
    virtual bool installFolderSelected() = 0;
    // The player was started: the run is over.
    virtual void playerStarted() = 0;

protected:
    ~RunHost() = default;
};

}  // namespace updater
