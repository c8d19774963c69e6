// The logging library's C interface: four functions, each taking one NUL-terminated line.

#include <string>

#include "logging/log_file.h"
#include "logging/log_system.h"

// LOGAPI_VISIBILITY comes from the build: ELF marks the exports here, a .def file lists them
// for Windows.
#define LOGAPI_EXPORT extern "C" LOGAPI_VISIBILITY

namespace {

constexpr std::uint64_t kRotateBytes = 4 * 1024 * 1024;
constexpr int kKeptFiles = 3;

logging::LogFile& logFile() {
    static logging::LogFile file(logging::defaultLogFolder(), kRotateBytes, kKeptFiles);
    return file;
}

}  // namespace

LOGAPI_EXPORT void LOGAPIPush(const char* text) {
    if (text)
        logFile().append(text);
}

LOGAPI_EXPORT void LOGAPIFlushAll(const char*) {
    logFile().flush();
}

LOGAPI_EXPORT void LOGAPIAbort(const char* text) {
    if (text)
        logFile().append(text);
    logFile().flush();
}

LOGAPI_EXPORT void LOGAPIPrintTitle(const char* text) {
    if (!text)
        return;
    logFile().append(std::string("======== ") + text + " ========");
}
