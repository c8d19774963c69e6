/*
 * Walks a release folder and turns what it finds into a sorted list of publishable files. Plain
 * files are taken as they stand, folders are just descended into, and links go through followLink,
 * which swaps in the target. The first entry of another kind ends the listing with a failure.
 * Permission bits become text on the way, and matchesAny lets the publish test the names against
 * globs.
 */
#include "tools/publish/release_files.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace publish {

namespace fs = std::filesystem;

namespace {

bool isInside(const fs::path& inner, const fs::path& outer) {
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The file a link names, when it may be published in the link's place.
bool followLink(const fs::path& folder, const fs::path& link, const std::string& name,
                fs::path& target, fs::file_status& status, Failure& failure) {
    std::error_code code;
    // canonical follows a whole chain of links, so the containment test sees where it ends; a link
    // to a link that leaves the folder is refused too.
    target = fs::canonical(link, code);
    if (code)
        return failure.set(ExitCode::BadRelease,
                           name + ": a link to nothing usable (" + code.message() + ")");
    if (!isInside(target, folder))
        return failure.set(ExitCode::BadRelease,
                           name + ": a link to " + target.string() + ", outside the release");
    status = fs::status(target, code);
    if (code || !fs::is_regular_file(status))
        return failure.set(ExitCode::BadRelease,
                           name + ": a link to a folder or to what is not a file (" +
                               target.string() + "); only links to files are published");
    return true;
}

}  // namespace

bool listReleaseFiles(const fs::path& folder, std::vector<ReleaseFile>& files, Failure& failure) {
    std::error_code code;
    if (!fs::is_directory(folder, code))
        return failure.set(ExitCode::BadRelease, "release folder " + folder.string() +
                                                     " does not exist or is not a folder");
    fs::recursive_directory_iterator it(folder, code);
    for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
        const std::string name = it->path().lexically_relative(folder).generic_string();
        std::error_code statusCode;
        // symlink_status describes the link itself; status would follow it and hide that it is
        // one.
        fs::file_status status = it->symlink_status(statusCode);
        if (statusCode)
            return failure.set(ExitCode::Io,
                               "cannot read " + it->path().string() + ": " + statusCode.message());
        fs::path path = it->path();
        if (fs::is_symlink(status)) {
            // path and status now describe the target while name stays the link's, so the list
            // shows the link's name with the target's permissions.
            if (!followLink(folder, it->path(), name, path, status, failure))
                return false;
        } else if (fs::is_directory(status)) {
            continue;
        } else if (!fs::is_regular_file(status)) {
            return failure.set(ExitCode::BadRelease,
                               name + ": not a regular file (a device, pipe or socket)");
        }
        files.push_back({path, name, accessModeText(status.permissions())});
    }
    // An error while advancing also ends the loop, so a partial listing fails here rather than
    // passing as complete.
    if (code)
        return failure.set(ExitCode::Io, "cannot list " + folder.string() + ": " + code.message());
    std::sort(files.begin(), files.end(),
              [](const ReleaseFile& a, const ReleaseFile& b) { return a.name < b.name; });
    return true;
}

std::string accessModeText(fs::perms permissions) {
    char text[8];
    // The mask keeps twelve bits, so a setuid file with mode 04755 gives 4755, while 0644 keeps
    // its leading zero.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(permissions & fs::perms::mask));
    return text;
}

bool matchesAny(const std::string& name, const std::vector<std::string>& globs) {
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& glob) {
        return fnmatch(glob.c_str(), name.c_str(), 0) == 0;
    });
}

}  // namespace publish
