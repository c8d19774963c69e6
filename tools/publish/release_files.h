#pragma once
// The files of a release folder.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/publish/failure.h"

namespace publish {

struct ReleaseFile {
    std::filesystem::path path;  // on disk; for a link, the file it names
    std::string name;            // relative to the release folder, '/'-separated
    std::string accessMode;      // permission bits, four octal digits ("0755")
};

// Every regular file below folder (an absolute path without links), sorted by name. A link
// counts as the file it names when that file is inside folder; a link to anything else (a
// folder, a file outside, nothing) and anything that is not a regular file are refused.
bool listReleaseFiles(const std::filesystem::path& folder, std::vector<ReleaseFile>& files,
                      Failure& failure);

// "0755" for rwxr-xr-x.
std::string accessModeText(std::filesystem::perms permissions);

// Whether name matches one of the globs ('*' and '?' match '/' as well).
bool matchesAny(const std::string& name, const std::vector<std::string>& globs);

}  // namespace publish
