#pragma once
// The files of a release folder.

#include <filesystem>
#include <string>
#include <vector>

namespace publish {

struct ReleaseFile {
    std::filesystem::path path;  // on disk
    std::string name;            // relative to the release folder, '/'-separated
    std::string accessMode;      // permission bits, four octal digits ("0755")
};

// Every regular file below folder (symbolic links followed), sorted by name. False with a
// message for a missing folder or one that cannot be listed.
bool listReleaseFiles(const std::filesystem::path& folder, std::vector<ReleaseFile>& files,
                      std::string& error);

// "0755" for rwxr-xr-x.
std::string accessModeText(std::filesystem::perms permissions);

// Whether name matches one of the globs ('*' and '?' match '/' as well).
bool matchesAny(const std::string& name, const std::vector<std::string>& globs);

// A relative path that stays inside the folder it is applied to: no root, no drive, no "..",
// no empty or "." element.
bool isSafeRelativePath(const std::string& name);

}  // namespace publish
