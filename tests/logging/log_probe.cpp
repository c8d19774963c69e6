/*
 * Logs one line; exits 0 if the library loaded, else 3.
 */
#include "app/log.h"
#include "app/log_api_loader.h"

int main() {
    LOG_INFO << "probe line";
    return app::getLogApi().isLoaded() ? 0 : 3;
}
