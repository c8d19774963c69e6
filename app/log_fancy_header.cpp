/*
 * Prints the title through the logging library's title function, then logs the version line under
 * a fixed function name.
 */
#include "app/log_fancy_header.h"

#include <sstream>

#include "app/log.h"
#include "app/log_api_loader.h"
#include "app/version.h"

namespace app {

void LogFancyHeader(const std::string& title) {
    std::ostringstream text;
    text << title;
    getLogApi().printTitle(text.str());
    BRUMEWELL_LOG_AS(LogLevel::Info, "LogFancyHeader")
        << "app version is: " << kVersion << " " << kBuildKind;
}

}  // namespace app
