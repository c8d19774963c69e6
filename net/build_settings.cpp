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

}  // namespace net
