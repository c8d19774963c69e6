#include "platform/desktop_shortcuts.h"

namespace platform {

// The desktop shortcut is all the updater makes on Windows.
void addMenuEntryAndIcons(const std::filesystem::path&, const std::filesystem::path&) {}

}  // namespace platform
