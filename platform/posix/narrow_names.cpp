#include "platform/narrow_names.h"

namespace platform {

// Linux names are bytes: every byte string is a name, every name a byte string.
bool pathFromNarrow(std::string_view narrow, std::filesystem::path& path) {
    path = std::filesystem::path(std::string(narrow));
    return true;
}

bool narrowFromPath(const std::filesystem::path& path, std::string& narrow) {
    narrow = path.native();
    return true;
}

}  // namespace platform
