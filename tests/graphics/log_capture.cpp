#include "log_capture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_log {

namespace {

// Plain storage, so that the folder can still be removed after static destructors ran.
char gFolder[4096];

void removeLogFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
}

std::filesystem::path makeLogFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brumewell-graphics-log-XXXXXX").string();
    if (pattern.size() >= sizeof(gFolder))
        return {};
    const char* folder = ::mkdtemp(pattern.data());
    if (!folder)
        return {};
    std::strcpy(gFolder, folder);
    std::atexit(removeLogFolder);
    ::setenv("BRUMEWELL_LOG_DIR", folder, 1);
    return folder;
}

// Runs before main, so before the first log call loads the logging library. The library of
// this build is loaded here by its full path; the logger's own lookup by name then finds it
// loaded (a sanitizer's dlopen would not search the test's run path).
const std::filesystem::path& logFolder() {
    static const std::filesystem::path folder = makeLogFolder();
    static void* const library = ::dlopen(BRUMEWELL_TEST_LOGGING_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    (void)library;
    return folder;
}
const bool kFolderReady = !logFolder().empty();

}  // namespace

std::string text() {
    std::ifstream file(logFolder() / "updater.log");
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool contains(const std::string& fragment) {
    return text().find(fragment) != std::string::npos;
}

}  // namespace test_log
