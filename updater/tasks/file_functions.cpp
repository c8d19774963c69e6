#include "updater/tasks/file_functions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "app/log.h"
#include "net/md5.h"
#include "platform/file_names.h"
#include "platform/folder_lock.h"
#include "platform/narrow_names.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kAlphabetSize = sizeof kAlphabet - 1;
constexpr std::size_t kChunk = 1 << 16;

// A link counts by itself, so a dangling one is still removed.
bool entryExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

// Renames path to the first "<path>.remove[.remove...]" that is free or can be freed, so the
// next start's sweep deletes it; answers the new name.
fs::path moveAside(const fs::path& path, std::error_code& error) {
    fs::path aside = path;
    do {
        aside += ".remove";
        error.clear();
        if (entryExists(aside))
            fs::remove(aside, error);
    } while (error);
    fs::rename(path, aside, error);
    return aside;
}

}  // namespace

bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::status(path, error)) && !error;
}

bool checkFileMD5(const fs::path& path, const std::string& md5) {
    if (!pathExists(path))
        return false;
    net::Md5 digest;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        BRUMEWELL_LOG_AS(app::LogLevel::Warning, "readFile")
            << "Failed to open file: " << pathToLogText(path);
    } else {
        // One buffer per thread: zeroing a fresh 64 KiB for every file cost more than
        // hashing the small files of a large release.
        thread_local std::vector<char> buffer(kChunk);
        while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
               file.gcount() > 0)
            digest.update(buffer.data(), static_cast<std::size_t>(file.gcount()));
    }
    return digest.finishHex() == md5;
}

bool checkMd5(const std::vector<char>& bytes, const std::string& md5) {
    return net::md5Hex(std::string_view(bytes.data(), bytes.size())) == md5;
}

bool readFile(const fs::path& path, std::vector<char>& bytes) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        BRUMEWELL_LOG_AS(app::LogLevel::Warning, "readFile")
            << "Failed to open file: " << pathToLogText(path);
        return false;
    }
    const auto size = static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0));
    bytes.reserve(size + 128);
    bytes.resize(size);
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    return true;
}

bool writeFile(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        BRUMEWELL_LOG_AS(app::LogLevel::Warning, "writeFile")
            << "Failed to open file " << pathToLogText(path);
        return false;
    }
    if (size != 0)
        file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return true;
}

bool removeFile(const fs::path& path) {
    std::error_code error;
    if (entryExists(path))
        fs::remove(path, error);
    if (!error)
        return true;

    moveAside(path, error);
    return !error;
}

int threadSafeRand() {
    // Seeded per thread, not per thread id: a new thread may get the id of an ended one,
    // and two workers drawing the same sequence would pick the same temporary file names.
    thread_local bool seeded = false;
    thread_local std::minstd_rand generator;
    if (!seeded) {
        static std::atomic<std::uint_fast32_t> counter{0};
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto thread = std::hash<std::thread::id>()(std::this_thread::get_id());
        generator.seed(static_cast<std::uint_fast32_t>(now ^ (thread * 2654435761u)) +
                       counter.fetch_add(0x9E3779B9u));
        seeded = true;
    }
    return static_cast<int>(generator() & 0x7fffffff);
}

std::string randomString(std::size_t length) {
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        text += kAlphabet[static_cast<std::size_t>(threadSafeRand()) % kAlphabetSize];
    return text;
}

std::string pathToLogText(const fs::path& path) {
    std::string text;
    if (platform::narrowFromPath(path, text))
        return text;
    if (platform::narrowFromPath(path.filename(), text))
        return "somewhere/" + text;
    return "bad unicode";
}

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

}  // namespace

bool isTemporaryDownloadName(const std::string& name) {
    return hasRandomShape(name, "", kRandomLength, kDownloadSuffix);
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

bool isReservedName(const std::string& filename) {
    const std::string key = installNameKey(filename);
    if (key.empty())
        return false;  // refused on its own
    // The same key of each name and shape, so that Windows' case-blind names are caught too.
    const std::string remove = platform::fileNameKey(".remove");
    if (key.size() >= remove.size() &&
        key.compare(key.size() - remove.size(), remove.size(), remove) == 0)
        return true;
    if (key.find('/') != std::string::npos)
        return false;  // the rest are made at the top of the folder only
    return key == platform::fileNameKey(platform::kFolderLockFileName) ||
           key == platform::fileNameKey("test_file.txt") ||
           hasRandomShape(key, "", kRandomLength, platform::fileNameKey(kDownloadSuffix)) ||
           hasRandomShape(key, platform::fileNameKey(kProbePrefix), kRandomLength,
                          platform::fileNameKey(kProbeSuffix));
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

bool replaceFile(const fs::path& temporary, const fs::path& target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    const bool present = !error && fs::exists(status);
    error.clear();  // a missing target reports one; it is the common case
    fs::path aside;
    if (present && fs::is_directory(status)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else if (present) {
        aside = moveAside(target, error);
    }
    if (!error)
        fs::rename(temporary, target, error);
    if (error) {
        BRUMEWELL_LOG_AS(app::LogLevel::Error, "updater::tasks::replaceFile")
            << "Failed to put the file in place: " << pathToLogText(target) << ": "
            << error.message();
        std::error_code ignored;
        if (!aside.empty() && !entryExists(target))
            fs::rename(aside, target, ignored);
        fs::remove(temporary, ignored);
        return false;
    }
    if (!aside.empty())
        removeFile(aside);
    return true;
}

bool parseAccessMode(const std::string& text, unsigned& mode) {
    if (text.empty() || text.size() > 4)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '7')
            return false;
        value = value * 8 + static_cast<unsigned>(c - '0');
    }
    mode = value & 0755u;
    return true;
}

}  // namespace updater::tasks
