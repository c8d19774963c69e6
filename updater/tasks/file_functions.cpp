#include "updater/tasks/file_functions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "app/log.h"
#include "net/md5.h"
#include "net/sha256.h"
#include "platform/file_names.h"
#include "platform/installed_file.h"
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

// The first "<path>.remove[.remove...]" within limit units that is free or can be freed. A
// name near the limit is cut short before the suffixes, so the moved-aside name still fits
// and still ends in ".remove".
fs::path freeAsideName(const fs::path& path, std::size_t limit, std::error_code& error) {
    const fs::path suffix = ".remove";
    for (std::size_t count = 1;; ++count) {
        fs::path name =
            platform::cutNameToFit(path.filename(), count * suffix.native().size(), limit);
        if (name.empty()) {
            error = std::make_error_code(std::errc::filename_too_long);
            return {};
        }
        for (std::size_t i = 0; i < count; ++i)
            name += suffix;
        const fs::path aside = path.parent_path() / name;
        error.clear();
        if (entryExists(aside))
            fs::remove(aside, error);
        if (!error)
            return aside;
    }
}

// Renames path to a free ".remove" name, so the next start's sweep deletes it; answers the
// new name. The file system's own limit first; where a name of that length is still refused
// (a limit told in other units than the disk keeps, as a Windows program under Wine is told
// UTF-16 units of a disk that counts UTF-8 bytes), shorter ones.
fs::path moveAside(const fs::path& path, std::error_code& error) {
    constexpr std::size_t kShortest = 32;
    std::size_t limit = platform::nameLimit(path.parent_path());
    for (;;) {
        const fs::path aside = freeAsideName(path, limit, error);
        if (error)
            return {};
        fs::rename(path, aside, error);
        const std::size_t length = aside.filename().native().size();
        if (!error || length <= kShortest)
            return aside;
        limit = length / 2;
    }
}

}  // namespace

bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::status(path, error)) && !error;
}

namespace {

// Feeds the file's content to digest; false when it is not a regular file of its own (a
// link, a FIFO, a device: never read, so nothing can make the check wait or run without
// end) or cannot be read, which makes it a file to replace.
template <typename Digest>
bool hashFile(const fs::path& path, Digest& digest, const std::atomic<bool>* stop) {
    platform::InstalledFileReader file;
    if (!file.open(path)) {
        BRUMEWELL_LOG_AS(app::LogLevel::Warning, "readFile")
            << "Failed to open file: " << pathToLogText(path);
        return false;
    }
    // One buffer per thread: zeroing a fresh 64 KiB for every file cost more than
    // hashing the small files of a large release.
    thread_local std::vector<char> buffer(kChunk);
    for (;;) {
        if (stop && *stop)
            return false;
        const long long count = file.read(buffer.data(), buffer.size());
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        digest.update(buffer.data(), static_cast<std::size_t>(count));
    }
}

}  // namespace

bool checkFileMD5(const fs::path& path, const std::string& md5, const std::atomic<bool>* stop) {
    if (!pathExists(path))
        return false;
    net::Md5 digest;
    return hashFile(path, digest, stop) && digest.finishHex() == md5;
}

namespace {

// The size of a regular file at path; none for anything else.
std::optional<std::uint64_t> regularFileSize(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    const std::uint64_t size = fs::file_size(path, error);
    return error ? std::nullopt : std::optional<std::uint64_t>(size);
}

std::string fileSha256(const fs::path& path, const std::atomic<bool>* stop) {
    net::Sha256 digest;
    return hashFile(path, digest, stop) ? digest.finishHex() : std::string();
}

}  // namespace

bool checkFileSha256(const fs::path& path, std::uint64_t size, const std::string& sha256,
                     const std::atomic<bool>* stop) {
    return regularFileSize(path) == size && fileSha256(path, stop) == sha256;
}

bool hasStrongCheck(const FileEntry& entry) {
    return !entry.sha256.empty() && entry.size.has_value();
}

bool checkFileContent(const fs::path& path, const FileEntry& entry, const std::atomic<bool>* stop) {
    if (hasStrongCheck(entry))
        return checkFileSha256(path, *entry.size, entry.sha256, stop);
    return checkFileMD5(path, entry.md5, stop);
}

FileNeeds fileNeeds(const fs::path& target, const FileEntry& entry, const std::atomic<bool>* stop) {
    FileNeeds needs;
    const bool present = pathExists(target);
    if (entry.shouldBeRemoved) {
        needs.remove = present;
        return needs;
    }
    if (present && entry.mayBeModified)
        return needs;
    if (!hasStrongCheck(entry)) {
        needs.download = !checkFileMD5(target, entry.md5, stop);
        return needs;
    }
    const std::optional<std::uint64_t> size = regularFileSize(target);
    const bool baseSized =
        size && std::any_of(entry.deltas.begin(), entry.deltas.end(),
                            [&](const DeltaRef& delta) { return delta.baseSize == *size; });
    if (!size || (*size != *entry.size && !baseSized)) {
        needs.download = true;
        return needs;
    }
    std::string sha256 = fileSha256(target, stop);
    needs.download = *size != *entry.size || sha256 != entry.sha256;
    if (needs.download)
        needs.localSha256 = std::move(sha256);
    return needs;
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
