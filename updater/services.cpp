#include "updater/services.h"

#include "app/paths.h"
#include "platform/desktop_shortcuts.h"
#include "platform/firewall.h"
#include "platform/free_space.h"
#include "platform/process_launch.h"

namespace updater {
namespace {

void addDesktopShortcut(const std::filesystem::path& target) {
    platform::addDesktopShortcuts(target, platform::userDesktopPlaces());
}

platform::StartResult startWithoutWaiting(const platform::LaunchRequest& request, bool elevated) {
    // Stays local: the caller gets only the StartResult.
    platform::ProcessInfo started;
    return platform::createHProcess(&started, request, elevated);
}

}  // namespace

Services::Services()
    : executablePath(&app::getExecutablePath),
      roamingAppDataFolder(&app::getRoamingAppDataFolder),
      checkFirewall([](bool& allEnabled) { return platform::CheckFirewall(allEnabled); }),
      startProcess(&startWithoutWaiting),
      addShortcut(&addDesktopShortcut),
      freeSpace(&platform::freeSpace) {}

}  // namespace updater
