#include "updater/updater_settings.h"

#include "net/build_settings.h"
#include "net/manifest_keys.h"

namespace updater {

UpdaterSettings::UpdaterSettings()
    : serviceBaseUrl(net::serviceBaseUrl()),
      fallbackServerUrl(net::fallbackServerUrl()),
      product(net::product()),
      probeDeadline(std::chrono::seconds(BRUMEWELL_PROBE_DEADLINE_SECONDS)),
      manifestKeys(net::builtinManifestKeys()),
      rootKeys(net::builtinRootKeys()),
      rootThreshold(net::builtinRootThreshold()),
      listFloor(net::listFloor()) {}

}  // namespace updater
