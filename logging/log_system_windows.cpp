#include <cstdlib>
#include <cwchar>

#include "logging/log_system.h"

namespace logging {

std::FILE* openForAppend(const std::filesystem::path& file) {
    // The narrow fopen would read the path in the ANSI code page.
    return _wfopen(file.c_str(), L"ab");
}

bool utcTime(std::time_t seconds, std::tm& utc) {
    return gmtime_s(&utc, &seconds) == 0;
}

// %LOCALAPPDATA%\Brumewell\logs: logs are per machine, not roamed with the profile.
std::filesystem::path defaultLogFolder() {
    if (const wchar_t* folder = _wgetenv(L"BRUMEWELL_LOG_DIR"); folder && *folder)
        return folder;
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local)
        return std::filesystem::path(local) / L"Brumewell" / L"logs";
    return {};
}

}  // namespace logging
