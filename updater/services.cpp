#include "updater/services.h"

#include "app/paths.h"

namespace updater {

Services::Services()
    : executablePath(&app::getExecutablePath),
      roamingAppDataFolder(&app::getRoamingAppDataFolder) {}

}  // namespace updater
