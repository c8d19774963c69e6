// The logging library's four C functions, keeping lines in memory instead of a file.

#include "tests/support/log_capture.h"

#include <mutex>

#define LOGAPI_EXPORT extern "C" LOGAPI_VISIBILITY

namespace {

// Built on first use, like the vector below, so a line logged while static objects of other files
// are still being constructed finds both ready.
std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
}

}  // namespace

LOGAPI_EXPORT void LOGAPIPush(const char* text) {
    if (!text)
        return;
    const std::lock_guard<std::mutex> guard(lock());
    lines().emplace_back(text);
}

LOGAPI_EXPORT void LOGAPIFlushAll(const char*) {}

LOGAPI_EXPORT void LOGAPIAbort(const char*) {}

LOGAPI_EXPORT void LOGAPIPrintTitle(const char* text) {
    // LOGAPIPush takes the lock itself; taking it here as well would lock a non-recursive mutex
    // twice on one thread.
    LOGAPIPush(text);
}

namespace testing_support {

std::vector<std::string> capturedLogLines() {
    const std::lock_guard<std::mutex> guard(lock());
    // The copy is complete before guard lets go, so callers can walk it while other threads log.
    return lines();
}

void clearCapturedLog() {
    const std::lock_guard<std::mutex> guard(lock());
    lines().clear();
}

bool logContains(const std::string& text) {
    const std::lock_guard<std::mutex> guard(lock());
    for (const std::string& line : lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace testing_support
