#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace updater {

// Where a run talks to and how it paces retries; the build's values by default.
struct UpdaterSettings {
    UpdaterSettings();

    std::string serviceBaseUrl;     // lists the update servers
    std::string fallbackServerUrl;  // used when no server was chosen
    std::chrono::milliseconds retryPause{500};
    // From the server list's arrival to the choice of a server, however many mirrors hang.
    std::chrono::milliseconds probeDeadline;
    // PEM texts of the Ed25519 keys one of which must have signed the file list; empty: no
    // signature is asked for. The build's keys by default.
    std::vector<std::string> manifestKeys;
};

}  // namespace updater
