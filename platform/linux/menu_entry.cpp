#include <string>
#include <string_view>

#include "app/log.h"
#include "platform/desktop_names.h"
#include "platform/desktop_shortcuts.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/icon_files.h"
#include "platform/posix/new_file.h"

namespace platform {
namespace {

struct IconFile {
    const char* size;  // the theme's folder name
    const std::uint8_t* data;
    const std::size_t& bytes;
};

const IconFile kIcons[] = {
    {"16x16", icon_files::kIcon16Png, icon_files::kIcon16PngSize},
    {"24x24", icon_files::kIcon24Png, icon_files::kIcon24PngSize},
    {"32x32", icon_files::kIcon32Png, icon_files::kIcon32PngSize},
    {"48x48", icon_files::kIcon48Png, icon_files::kIcon48PngSize},
    {"64x64", icon_files::kIcon64Png, icon_files::kIcon64PngSize},
    {"128x128", icon_files::kIcon128Png, icon_files::kIcon128PngSize},
    {"256x256", icon_files::kIcon256Png, icon_files::kIcon256PngSize},
};

// Written once: a file already there is the user's or an earlier run's, and stays.
void writeOnce(const std::filesystem::path& data, const std::vector<std::string>& folders,
               const std::string& name, std::string_view content, mode_t mode, const char* what) {
    int error = 0;
    const NewFileResult result = writeNewFile(data, folders, name, content, mode, error);
    if (result != NewFileResult::kFailed)
        return;
    std::filesystem::path path = data;
    for (const std::string& folder : folders)
        path /= folder;
    LOG_WARNING << what << " not written: \"" << (path / name) << "\" (error "
                << static_cast<long long>(error) << ')';
}

}  // namespace

void addMenuEntryAndIcons(const std::filesystem::path& target,
                          const std::filesystem::path& dataFolder) {
    if (!dataFolder.is_absolute()) {
        LOG_WARNING << "no per-user data folder, so no menu entry: \"" << dataFolder << '"';
        return;
    }
    // The package's menu entry has this name too: a user's entry of the same name stands in
    // for it rather than making a second one.
    writeOnce(dataFolder, {"applications"}, "brumewell.desktop",
              desktopEntryText(target, "Brumewell"), 0644, "menu entry");
    const std::string iconName = std::string(kIconName) + ".png";
    for (const IconFile& icon : kIcons) {
        writeOnce(dataFolder, {"icons", "hicolor", icon.size, "apps"}, iconName,
                  std::string_view(reinterpret_cast<const char*>(icon.data), icon.bytes), 0644,
                  "icon");
    }
}

}  // namespace platform
