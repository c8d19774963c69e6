#pragma once
// The frame of a run: the firewall check, the choice of the installation folder, and at the
// end the shortcut and the player's start. They run on the update pool, except where a
// screen's button runs them on the GUI thread. Each reports its outcome to the run that
// posted it (RunHost), which decides what follows; none of them switches a screen.

#include <cstdint>
#include <string>

#include "tasks/task_base.h"
#include "updater/tasks/run_host.h"

namespace updater::tasks {

inline constexpr const char* kPortableKey = "portable";
inline constexpr const char* kUserInstallKey = "user_install";
inline constexpr const char* kForcePlayerFlag = "\"--force-player \"";
inline constexpr const char* kPlayerMissingError =
    "Failed to start the game: the player program is missing";
inline constexpr const char* kPlayerNotExecutableError =
    "Failed to start the game: the player program cannot be run";
inline constexpr const char* kPlayerStartError = "Failed to start the game";
inline constexpr const char* kNoInstallFolderError =
    "Failed to find a folder to install into: the user's application data folder is unknown";

// The error screen's text for a player that did not start with this system error code.
std::string playerStartError(std::uint32_t error);

// Asks the firewall whether it lets the updater and the player through and reports it; a
// failed check counts as allowed.
class CheckFirewallTask final : public TaskBase {
public:
    explicit CheckFirewallTask(RunHost* run) : run_(run) {}
    bool execute() override;

private:
    RunHost* run_;
};

// Starts an elevated copy of the updater with "--firewall"; does not wait for it.
class StartAddFirewallRule final : public TaskBase {
public:
    explicit StartAddFirewallRule(RunHost* run) : run_(run) {}
    bool execute() override;

private:
    RunHost* run_;
};

// Records the "portable" and "user_install" candidates (creating the per-user folder), then
// selects one. A per-user folder that is not an absolute path (no home folder known) is no
// candidate and nothing is created for it: a relative one would land in whatever folder the
// updater was started from.
class StartCheckWorkingFolderTask final : public TaskBase {
public:
    explicit StartCheckWorkingFolderTask(RunHost* run) : run_(run) {}
    bool execute() override;

private:
    RunHost* run_;
};

class SetSelectWorkingFolderStateTask final : public TaskBase {
public:
    explicit SetSelectWorkingFolderStateTask(RunHost* run) : run_(run) {}
    bool execute() override;

private:
    RunHost* run_;
};

// Selects the folder and hands the run on to it (RunHost::installFolderSelected). When the
// chosen folder is no absolute path (none was found), the error screen shows and the task
// fails, touching nothing.
class SelectWorkingFolderTask final : public TaskBase {
public:
    SelectWorkingFolderTask(RunHost* run, std::string key) : run_(run), key_(std::move(key)) {}
    bool execute() override;

private:
    RunHost* run_;
    std::string key_;
};

// Every file now matches the list: the logging library the list names (in lib/ or at the top)
// is loaded, and takes the lines kept while there was none (a downloaded updater has none
// beside it). Always succeeds.
class LoadInstalledLogLibraryTask final : public TaskBase {
public:
    explicit LoadInstalledLogLibraryTask(RunHost* run) : run_(run) {}
    bool execute() override;

private:
    RunHost* run_;
};

// The desktop shortcut to the installed updater; none for a portable installation. Always
// succeeds, so the exit behind it runs.
class AddShortCutTask final : public TaskBase {
public:
    explicit AddShortCutTask(RunHost* run) : run_(run) {}
    bool execute() override;

private:
    RunHost* run_;
};

// startPlayer 1: starts the player with the updater's command line and "--force-player ",
// then reports it (the run closes the window); a player that does not start shows the error
// screen instead (its text says why) and the task fails. Anything else: ends the process with
// status 0 at once.
class ExitTask final : public TaskBase {
public:
    ExitTask(std::int32_t startPlayer, RunHost* run) : startPlayer_(startPlayer), run_(run) {}
    bool execute() override;

private:
    std::int32_t startPlayer_;
    RunHost* run_;
};

}  // namespace updater::tasks
