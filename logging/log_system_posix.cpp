#include <cstdlib>

#include "logging/log_system.h"

namespace logging {

std::FILE* openForAppend(const std::filesystem::path& file) {
    return std::fopen(file.c_str(), "ab");
}

bool utcTime(std::time_t seconds, std::tm& utc) {
    return gmtime_r(&seconds, &utc) != nullptr;
}

// $XDG_STATE_HOME/Brumewell/logs, else ~/.local/state/Brumewell/logs; none without an
// absolute home, which would put the log under whatever folder the updater started in.
std::filesystem::path defaultLogFolder() {
    if (const char* folder = std::getenv("BRUMEWELL_LOG_DIR"); folder && *folder)
        return folder;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::filesystem::path(state) / "Brumewell" / "logs";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / ".local" / "state" / "Brumewell" / "logs";
    return {};
}

}  // namespace logging
