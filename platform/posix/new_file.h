#pragma once
// Writing a new file into folders that someone may have filled with links: nothing below the
// starting folder is followed when it is a link, and an existing file is never replaced.
// No state; any thread; logs nothing.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class NewFileResult {
    kWritten,
    kExists,  // something (a file, a link, a folder) has the name already: left as it is
    kFailed,  // error tells why
};

// Writes base/folders.../name with content and exactly this mode. base is taken as it is (the
// user's own folder, a link to another disk included); the folders below it are made when
// missing (0755) and, like the file, must not be links. A file that cannot be written whole
// is removed again.
NewFileResult writeNewFile(const std::filesystem::path& base,
                           const std::vector<std::string>& folders, const std::string& name,
                           std::string_view content, mode_t mode, int& error);

}  // namespace platform
