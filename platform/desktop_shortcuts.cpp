#include "platform/desktop_shortcuts.h"

#include <system_error>

#include "app/log.h"
#include "platform/known_folders.h"
#include "platform/shell_link.h"
#include "platform/shortcut_maker.h"

namespace platform {

DesktopPlaces userDesktopPlaces() {
    return {desktopFolder(), roamingAppDataFolder()};
}

void addDesktopShortcuts(const std::filesystem::path& target, const DesktopPlaces& places) {
    std::error_code error;
    if (places.desktop.empty() || !std::filesystem::is_directory(places.desktop, error)) {
        LOG_WARNING << "no desktop folder, so no desktop shortcut: \"" << places.desktop << '"';
    } else {
        WindowsShortCutMaker maker(places.desktop);
        if (maker.Init())
            maker.addShortCut(target, shortcutFileName("Brumewell"));
    }
    addMenuEntryAndIcons(target, places.data);
}

}  // namespace platform
