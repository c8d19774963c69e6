/*
 * Binds each service to its real platform function. Two small adapters fit calls whose signatures
 * differ from the std::function members, which a test can overwrite after construction.
 */
#include "updater/services.h"

#include "app/paths.h"
#include "platform/firewall.h"
#include "platform/free_space.h"
#include "platform/process_launch.h"
#include "platform/shell_link.h"
#include "platform/shortcut_maker.h"

namespace updater {
namespace {

void addDesktopShortcut(const std::filesystem::path& target) {
    platform::WindowsShortCutMaker maker;
    // If Init fails, the shortcut is skipped without telling the caller.
    if (maker.Init())
        maker.addShortCut(target, platform::shortcutFileName("Brumewell"));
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
