#pragma once
// Deployment settings fixed when the program is built (CMake cache variables).

#include <cstdint>
#include <string>

namespace net {

// Scheme and host of the update service that lists the update servers, no trailing slash.
std::string serviceBaseUrl();

// The update server used when no server of the list could be measured.
std::string fallbackServerUrl();

// A PEM file whose certificates are trusted in addition to the built-in ones; empty in a
// release build. Test and demo builds point it at a certificate authority they generate.
std::string extraCaFile();

// The largest body one file download may have, whatever the server sends.
std::uint64_t maxDownloadBytes();

// A transfer slower than 1000 bytes per second for this long is given up.
long lowSpeedSeconds();

// No signed file list published before this (seconds since the epoch) is accepted.
std::uint64_t listFloor();

// The product this build asks the version check for ("player-win" on Windows, "player-linux"
// on Linux by default).
std::string product();

}  // namespace net
