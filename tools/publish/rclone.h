#pragma once
// Running rclone, which reaches every kind of mirror a studio uses (object stores, SFTP,
// WebDAV, local folders). The remote's credentials stay in rclone's config file or its
// RCLONE_CONFIG_* environment: this process passes its environment through and never puts a
// secret on rclone's command line.

#include <string>
#include <vector>

namespace publish {

struct RcloneRun {
    bool started = false;  // false: rclone could not be started (not installed)
    int status = -1;       // its exit status (-1 when it was ended by a signal)
    std::string output;    // its standard output
    std::string errors;    // its standard error, for the message of a failure
};

// Runs "rclone" (from PATH) with arguments and waits for it.
RcloneRun runRclone(const std::vector<std::string>& arguments);

// Whether a --to value would carry credentials on the command line: rclone's connection
// string form ("remote,key=value:path" or ":backend,key=value:path").
bool remoteCarriesParameters(const std::string& remote);

}  // namespace publish
