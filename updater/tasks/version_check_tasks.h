#pragma once
// Asking the chosen server for the release's file list, and turning failures into the error
// screen.

#include <string>

#include "updater/tasks/network_base_task.h"
#include "updater/tasks/run_host.h"

namespace updater::tasks {

inline constexpr const char* kProduct = "player-win";
inline constexpr const char* kDefaultBranch = "release";
inline constexpr const char* kVersionCheckError =
    "Failed to check updates, are you connected to the Internet?";

// The product value sent for a branch: unchanged for "release", otherwise the MD5 of the
// product followed by "_brumewell".
std::string productForBranch(const std::string& product, const std::string& branch);

// Stores the release's file list: 3 attempts at the chosen server, then 3 at each other
// server that answered its probe, fastest first, then 3 at the fallback; fails when all
// failed. A list refused (unreadable, badly signed, older than the installed one) counts as
// a failed attempt, since another mirror may serve a good one.
class CheckVersionGetUpdateListTask final : public NetworkBaseTask {
public:
    CheckVersionGetUpdateListTask(UpdaterApi* api, std::string branch, std::string product)
        : NetworkBaseTask(api), branch_(std::move(branch)), product_(std::move(product)) {}
    bool execute() override;

private:
    // One attempt at server: the list, its checks, and on success the list stored.
    bool fetchListFrom(const std::string& server, const std::string& product);

    std::string branch_;
    std::string product_;
};

// Starts the version check for the run's branch, with the error screen on failure.
class StartUpdateTask final : public TaskBase {
public:
    explicit StartUpdateTask(RunHost* run) : run_(run) {}
    bool execute() override;

private:
    RunHost* run_;
};

// After a run that put every file in place: records the installed list's publication time in
// the installation folder for the run's branch, so an older list of it is refused from now
// on. Only when the build
// checks signatures; always succeeds.
class RecordInstalledReleaseTask final : public TaskBase {
public:
    explicit RecordInstalledReleaseTask(RunHost* run) : run_(run) {}
    bool execute() override;

private:
    RunHost* run_;
};

// Stores its message as the run's error, which brings up the error screen.
class ErrorTask final : public TaskBase, public UpdaterApiChild {
public:
    ErrorTask(UpdaterApi* api, std::string message)
        : UpdaterApiChild(api), message_(std::move(message)) {}
    bool execute() override;

private:
    std::string message_;
};

}  // namespace updater::tasks
