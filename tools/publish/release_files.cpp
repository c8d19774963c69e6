#include "tools/publish/release_files.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace publish {

namespace fs = std::filesystem;

bool listReleaseFiles(const fs::path& folder, std::vector<ReleaseFile>& files, std::string& error) {
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        error = "release folder " + folder.string() + " does not exist or is not a folder";
        return false;
    }
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink,
                                        code);
    for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
        std::error_code statusCode;
        const fs::file_status status = it->status(statusCode);
        if (statusCode) {
            error = "cannot read " + it->path().string() + ": " + statusCode.message();
            return false;
        }
        if (!fs::is_regular_file(status))
            continue;
        files.push_back({it->path(), it->path().lexically_relative(folder).generic_string(),
                         accessModeText(status.permissions())});
    }
    if (code) {
        error = "cannot list " + folder.string() + ": " + code.message();
        return false;
    }
    std::sort(files.begin(), files.end(),
              [](const ReleaseFile& a, const ReleaseFile& b) { return a.name < b.name; });
    return true;
}

std::string accessModeText(fs::perms permissions) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(permissions & fs::perms::mask));
    return text;
}

bool matchesAny(const std::string& name, const std::vector<std::string>& globs) {
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& glob) {
        return fnmatch(glob.c_str(), name.c_str(), 0) == 0;
    });
}

bool isSafeRelativePath(const std::string& name) {
    if (name.empty() || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos || name.front() == '/')
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        const std::string element = name.substr(start, end - start);
        if (element.empty() || element == "." || element == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

}  // namespace publish
