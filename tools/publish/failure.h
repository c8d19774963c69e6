#pragma once
// Why a run of brumewell-publish failed, and the exit code that tells a script so.

#include <string>

namespace publish {

// The process's exit status; documented in README.md and the usage text.
enum class ExitCode {
    Ok = 0,
    Usage = 2,       // the command line is wrong
    BadRelease = 3,  // the release or the output folder cannot be published as asked
    Io = 4,          // reading or writing failed (disk full, permissions, ...)
    Locked = 5,      // another run holds the tree's lock (--no-wait)
    Changed = 6,     // a release file changed while it was published
};

struct Failure {
    ExitCode code = ExitCode::Ok;
    std::string message;

    // Records the failure and returns false, so a caller can write "return failure.set(...)".
    bool set(ExitCode what, std::string why) {
        code = what;
        message = std::move(why);
        return false;
    }
};

}  // namespace publish
