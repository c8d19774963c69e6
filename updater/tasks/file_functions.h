#pragma once
// File helpers shared by the check, download and removal tasks. Any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/update_list.h"

namespace updater::tasks {

// Whether anything (a folder too) exists at path, its status readable.
bool pathExists(const std::filesystem::path& path);

// A hashing below stops between its chunks once *stop is set (the run ends), and the file
// then counts as not matching.
//
// Whether the file exists and its content hashes to md5 (32 lower-case hex digits). An
// unreadable file counts as empty. Hashed in fixed-size chunks; an upper-case md5 never
// matches.
bool checkFileMD5(const std::filesystem::path& path, const std::string& md5,
                  const std::atomic<bool>* stop = nullptr);

// Whether the file exists with size bytes and hashes to sha256 (64 lower-case hex digits). The
// size is looked at first: a file of another size is not read.
bool checkFileSha256(const std::filesystem::path& path, std::uint64_t size,
                     const std::string& sha256, const std::atomic<bool>* stop = nullptr);

// Whether a download of the entry's content is checked by size and SHA-256 (the list gives
// both), else by MD5.
bool hasStrongCheck(const FileEntry& entry);

// Whether the file at path is the entry's content, checked as hasStrongCheck says.
bool checkFileContent(const std::filesystem::path& path, const FileEntry& entry,
                      const std::atomic<bool>* stop = nullptr);

// What the listed file at target needs. The one rule for the file check and for the
// download's second look right before it writes: a file to remove goes when present; any other
// is downloaded unless its content is the listed one, or it is present and may be modified (a
// present copy of such a file is left alone, whatever its content). A copy checked by SHA-256
// is read when it has the listed size or the size of a listed delta's base.
struct FileNeeds {
    bool download = false;
    bool remove = false;
    // Of a file to download: the SHA-256 of its local copy when that was read (a regular file
    // of the listed size or of a delta base's size), for choosing a delta; empty otherwise.
    std::string localSha256;
};
FileNeeds fileNeeds(const std::filesystem::path& target, const FileEntry& entry,
                    const std::atomic<bool>* stop = nullptr);

// Deletes the file; one that cannot be deleted (in use) is renamed to its name + ".remove"
// (+ ".remove" again while an older leftover of that name cannot be deleted), to be deleted
// on a later start. True when the last step succeeded or the path did not exist.
bool removeFile(const std::filesystem::path& path);

// length characters of [0-9A-Za-z].
std::string randomString(std::size_t length);

// The C library's generator, seeded once per thread with a per-thread value.
int threadSafeRand();

// The path in the system's narrow encoding for file names; when it has none, "somewhere/"
// and its last element, and when that has none either, "bad unicode". Never throws.
std::string pathToLogText(const std::filesystem::path& path);

// Puts the verified temporary file in target's place. The old file goes only when the new
// one can take its place: it is moved aside under a ".remove" name first and put back when
// the new one cannot be moved in (a folder of that name, a name the file system refuses).
// False, logged, on any failure; temporary is then deleted.
bool replaceFile(const std::filesystem::path& temporary, const std::filesystem::path& target);

// "0755"-style octal text to permission bits, masked to 0755; false for anything else.
bool parseAccessMode(const std::string& text, unsigned& mode);

}  // namespace updater::tasks
