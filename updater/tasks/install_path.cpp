#include "updater/tasks/install_path.h"

#include <algorithm>
#include <cstddef>
#include <set>

#include "net/md5.h"
#include "platform/file_names.h"
#include "platform/folder_lock.h"
#include "platform/narrow_names.h"
#include "updater/tasks/file_functions.h"
#include "updater/tasks/published_state.h"

namespace updater::tasks {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRandomLength = 10;
constexpr const char* kDownloadSuffix = ".download";
constexpr const char* kProbePrefix = ".brumewell-probe-";
constexpr const char* kProbeSuffix = ".tmp";

// prefix, `count` letters or digits, suffix.
bool hasRandomShape(const std::string& name, const std::string& prefix, std::size_t count,
                    const std::string& suffix) {
    if (name.size() != prefix.size() + count + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(prefix.size() + count, suffix.size(), suffix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + count; ++i) {
        const char c = name[i];
        const bool alphanumeric =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphanumeric)
            return false;
    }
    return true;
}

// count hexadecimal digits (either case), suffix.
bool hasHexShape(const std::string& name, std::size_t count, const std::string& suffix) {
    if (name.size() != count + suffix.size() || name.compare(count, suffix.size(), suffix) != 0)
        return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(count), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

constexpr std::size_t kResumableLength = 32;

}  // namespace

std::string makeTemporaryDownloadName() {
    return randomString(kRandomLength) + kDownloadSuffix;
}

bool isTemporaryDownloadName(const std::string& name) {
    return hasRandomShape(name, "", kRandomLength, kDownloadSuffix) ||
           hasHexShape(name, kResumableLength, kDownloadSuffix);
}

std::string resumableDownloadName(const std::string& expectedDigest, const std::string& filename) {
    // The listed name as the folder compares it: one file, one partial download.
    return net::md5Hex(expectedDigest + '\n' + installNameKey(filename)) + kDownloadSuffix;
}

std::string makeFolderProbeName() {
    return kProbePrefix + randomString(kRandomLength) + kProbeSuffix;
}

bool isFolderProbeName(const std::string& name) {
    return hasRandomShape(name, kProbePrefix, kRandomLength, kProbeSuffix);
}

namespace {

// The normal relative form of a release file name; false for one that leaves the folder or
// names nothing in it.
bool normalName(const std::string& filename, fs::path& normal) {
    // The listed bytes are a name in the system's narrow encoding (the ANSI code page on
    // Windows), not UTF-8; both slashes separate folders, replaced after the conversion, where
    // a backslash byte may be half of a character.
    fs::path converted;
    if (filename.empty() || !platform::pathFromNarrow(filename, converted))
        return false;
    fs::path::string_type portable = converted.native();
    std::replace(portable.begin(), portable.end(), fs::path::value_type('\\'),
                 fs::path::value_type('/'));
    const fs::path relative(portable);
    if (relative.has_root_name() || relative.has_root_directory())
        return false;
    normal = relative.lexically_normal();
    // A trailing separator names the same entry (as for duplicates): the entry itself, never
    // what a link of that name leads to, which a path ending in a separator would follow.
    if (!normal.empty() && normal.filename().empty())
        normal = normal.parent_path();
    // Compared as paths: a name need not have a narrow form.
    return !(normal.empty() || *normal.begin() == ".." || normal == ".");
}

// Whether the way from folder to relative passes through a link: one among the existing
// folders on the way, or the last element being a link to a folder.
bool passesThroughLink(const fs::path& folder, const fs::path& relative) {
    std::vector<fs::path> elements;
    for (const fs::path& element : relative)
        if (!element.empty())
            elements.push_back(element);
    fs::path current = folder;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        current /= elements[i];
        const platform::EntryKind kind = platform::entryKind(current);
        if (kind == platform::EntryKind::kMissing)
            return false;  // nothing below a missing element exists yet
        if (kind != platform::EntryKind::kLink)
            continue;
        if (i + 1 < elements.size())
            return true;
        std::error_code error;
        return fs::is_directory(fs::status(current, error));
    }
    return false;
}

}  // namespace

bool resolveInstallPath(const fs::path& folder, const std::string& filename, fs::path& path) {
    fs::path normal;
    if (!normalName(filename, normal) || passesThroughLink(folder, normal))
        return false;
    path = folder / normal;
    return true;
}

std::string installNameKey(const std::string& filename) {
    fs::path normal;
    if (!normalName(filename, normal))
        return {};
    std::string joined;
    for (const fs::path& element : normal) {
        if (element.empty())
            continue;  // a trailing separator names the same entry
        if (!joined.empty())
            joined += '/';
        joined += element.u8string();
    }
    return platform::fileNameKey(joined);
}

bool findDuplicateName(const std::vector<std::string>& filenames, std::string& duplicate) {
    std::set<std::string> seen;
    for (const std::string& filename : filenames) {
        const std::string key = installNameKey(filename);
        if (!key.empty() && !seen.insert(key).second) {
            duplicate = filename;
            return true;
        }
    }
    return false;
}

ReservedName reservedNameKind(const std::string& key, std::string (*keyOf)(std::string_view)) {
    const std::string remove = keyOf(".remove");
    if (key.size() >= remove.size() &&
        key.compare(key.size() - remove.size(), remove.size(), remove) == 0)
        return ReservedName::kRemoveSuffix;
    if (key.find('/') != std::string::npos)
        return ReservedName::kNone;  // the rest are made at the top of the folder only
    if (key == keyOf(platform::kFolderLockFileName))
        return ReservedName::kLockFile;
    if (key == keyOf(kPublishedStateFileName) || key == keyOf(kKeysStateFileName) ||
        key == keyOf(kRolloutStateFileName))
        return ReservedName::kStateFile;
    if (key == keyOf("test_file.txt"))
        return ReservedName::kProbeFile;
    if (hasRandomShape(key, keyOf(kProbePrefix), kRandomLength, keyOf(kProbeSuffix)))
        return ReservedName::kProbeShape;
    if (hasRandomShape(key, "", kRandomLength, keyOf(kDownloadSuffix)) ||
        hasHexShape(key, kResumableLength, keyOf(kDownloadSuffix)))
        return ReservedName::kDownloadShape;
    return ReservedName::kNone;
}

bool isReservedName(const std::string& filename) {
    const std::string key = installNameKey(filename);
    if (key.empty())
        return false;  // refused on its own
    // The same key of each name and shape, so that Windows' case-blind names are caught too.
    return reservedNameKind(key, platform::fileNameKey) != ReservedName::kNone;
}

bool findReservedName(const std::vector<std::string>& filenames, std::string& reserved) {
    for (const std::string& filename : filenames) {
        if (isReservedName(filename)) {
            reserved = filename;
            return true;
        }
    }
    return false;
}

}  // namespace updater::tasks
