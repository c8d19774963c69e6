/*
 * Each function returns one build-time macro converted to its declared type, so callers depend on
 * functions, not on macros, and no value here changes at run time.
 */
#include "net/build_settings.h"

namespace net {

std::string serviceBaseUrl() {
    return BRUMEWELL_SERVICE_URL;
}

std::string fallbackServerUrl() {
    return BRUMEWELL_FALLBACK_SERVER_URL;
}

std::string extraCaFile() {
    return BRUMEWELL_EXTRA_CA_FILE;
}

std::uint64_t maxDownloadBytes() {
    return BRUMEWELL_MAX_DOWNLOAD_BYTES;
}

long lowSpeedSeconds() {
    return BRUMEWELL_LOW_SPEED_SECONDS;
}

std::uint64_t listFloor() {
    return BRUMEWELL_LIST_FLOOR;
}

std::string product() {
    return BRUMEWELL_PRODUCT;
}

}  // namespace net
