#pragma once
// Asking the chosen server for the release's file list, and turning failures into the error
// screen.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "updater/tasks/list_trust.h"
#include "updater/tasks/network_base_task.h"
#include "updater/tasks/run_host.h"

namespace updater::tasks {

inline constexpr const char* kDefaultBranch = "release";
inline constexpr const char* kVersionCheckError =
    "Failed to check updates, are you connected to the Internet?";
// A list that arrived but cannot be trusted: its signature, binding, version or expiry.
inline constexpr const char* kListNotVerifiedError =
    "The update could not be verified. Please try again later.";

// The product value sent for a branch: unchanged for "release", otherwise the MD5 of the
// product followed by "_brumewell".
std::string productForBranch(const std::string& product, const std::string& branch);

// Why a version check failed: set by the check before it answers, read by the error task
// its creator attaches, which runs after it. Shared by both, so either may outlive the other.
class VersionCheckVerdict {
public:
    void setRefused() { refused_ = true; }
    // A list arrived and was refused for its signature, binding, version or expiry.
    bool refused() const { return refused_; }

private:
    std::atomic<bool> refused_{false};
};

// Stores the release's file list: 3 attempts at the chosen server, then 3 at each other
// server that answered its probe, fastest first, then 3 at the fallback; fails when all
// failed. A list refused (unreadable, badly signed, not for this run, older than the verified
// one) counts as a failed attempt, since another mirror may serve a good one. When the build
// checks signatures, the list's signature is fetched first and checked over
// the list's exact bytes before they are read, then the list's binding and order; the list
// verified is recorded in the installation at once, before any file is fetched.
class CheckVersionGetUpdateListTask final : public NetworkBaseTask {
public:
    CheckVersionGetUpdateListTask(UpdaterApi* api, std::string branch, std::string product)
        : NetworkBaseTask(api), branch_(std::move(branch)), product_(std::move(product)) {}
    bool execute() override;

    std::shared_ptr<const VersionCheckVerdict> verdict() const { return verdict_; }

private:
    // One attempt at server; false when it failed (refusals are noted in verdict_).
    bool fetchListFrom(const std::string& server, const std::string& product);
    // The signed path of fetchListFrom: list holds the list read after its checks.
    bool fetchSignedList(const std::string& server, const std::string& product, UpdateList& list);
    // After the live list verified: when it carries a staged rollout that this installation
    // is inside (by its draw) or took before, list becomes the rollout's candidate, fetched
    // from server and verified as a list (pinned by the live list's SHA-256, signed, bound,
    // ordered). False when that fails; refusals are noted in verdict_.
    bool followRollout(const std::string& server, const ListExpectation& expected,
                       const std::vector<std::string>& keys, UpdateList& list);

    std::string branch_;
    std::string product_;
    std::shared_ptr<VersionCheckVerdict> verdict_ = std::make_shared<VersionCheckVerdict>();
};

// The error screen of a failed version check: the connection text, or the verification one
// when a list was refused.
class VersionCheckErrorTask final : public TaskBase, public UpdaterApiChild {
public:
    VersionCheckErrorTask(UpdaterApi* api, std::shared_ptr<const VersionCheckVerdict> verdict)
        : UpdaterApiChild(api), verdict_(std::move(verdict)) {}
    bool execute() override;

private:
    std::shared_ptr<const VersionCheckVerdict> verdict_;
};

// Starts the version check for the run's branch, with the error screen on failure.
class StartUpdateTask final : public TaskBase {
public:
    explicit StartUpdateTask(RunHost* run) : run_(run) {}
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
