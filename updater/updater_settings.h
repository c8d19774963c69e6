#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace updater {

// Where a run talks to and how it paces retries; the build's values by default.
struct UpdaterSettings {
    UpdaterSettings();

    std::string serviceBaseUrl;     // lists the update servers
    std::string fallbackServerUrl;  // used when no server was chosen
    // The product the version check asks for (before the branch's rule is applied).
    std::string product;
    std::chrono::milliseconds retryPause{500};
    // From the server list's arrival to the choice of a server, however many mirrors hang.
    std::chrono::milliseconds probeDeadline;
    // PEM texts of the Ed25519 keys one of which must have signed the file list, when no root
    // key is named; empty with no root keys: no signature is asked for. The build's keys by
    // default.
    std::vector<std::string> manifestKeys;
    // PEM texts of the Ed25519 root keys, rootThreshold of which sign the keys documents that
    // name the list keys; when any is named, manifestKeys are not used.
    std::vector<std::string> rootKeys;
    unsigned rootThreshold = 1;
    // No signed list published before this is accepted, seconds since the epoch.
    std::uint64_t listFloor = 0;

    // Tests only: the installation's rollout draw (below tasks::kRolloutDraws) instead of the
    // one kept in the installation folder.
    std::optional<std::uint32_t> rolloutDraw;

    // Whether file lists must be signed.
    bool checksSignatures() const { return !rootKeys.empty() || !manifestKeys.empty(); }
};

}  // namespace updater
