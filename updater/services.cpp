#include "updater/services.h"

#include "app/paths.h"
#include "platform/firewall.h"
#include "platform/process_launch.h"
#include "platform/shell_link.h"
#include "platform/shortcut_maker.h"

namespace updater {
namespace {

void addDesktopShortcut(const std::filesystem::path& target) {
    WindowsShortCutMaker maker;
    if (maker.Init())
        maker.addShortCut(target, platform::shortcutFileName("Brumewell"));
}

platform::StartResult startWithoutWaiting(const LaunchRequest& request, bool elevated) {
    platform::ProcessInfo started;
    return createHProcess(&started, request, elevated);
}

}  // namespace

Services::Services()
    : executablePath(&app::getExecutablePath),
      roamingAppDataFolder(&app::getRoamingAppDataFolder),
      checkFirewall([](bool& allEnabled) { return CheckFirewall(allEnabled); }),
      startProcess(&startWithoutWaiting),
      addShortcut(&addDesktopShortcut) {}

}  // namespace updater
