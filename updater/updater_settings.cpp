#include "updater/updater_settings.h"

#include "net/build_settings.h"

namespace updater {

UpdaterSettings::UpdaterSettings()
    : serviceBaseUrl(net::serviceBaseUrl()), fallbackServerUrl(net::fallbackServerUrl()) {}

}  // namespace updater
