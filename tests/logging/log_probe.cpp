#include <string>

#include "app/log.h"
#include "app/log_api_loader.h"

// Logs one line. With "--installation <library file>" it then loads the library from there,
// as an update run does once its files are in place, and logs a second line.
int main(int argc, char** argv) {
    LOG_INFO << "probe line";
    if (argc == 3 && std::string(argv[1]) == "--installation") {
        app::getLogApi().loadFromInstallation(argv[2]);
        LOG_INFO << "after the installation";
    }
    return app::getLogApi().isLoaded() ? 0 : 3;
}
