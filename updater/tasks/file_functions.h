#pragma once
// File helpers shared by the check, download and removal tasks. Any thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace updater::tasks {

// Whether anything (a folder too) exists at path, its status readable.
bool pathExists(const std::filesystem::path& path);

// Whether the file exists and its content hashes to md5 (32 lower-case hex digits). An
// unreadable file counts as empty. Hashed in fixed-size chunks.
bool checkFileMD5(const std::filesystem::path& path, const std::string& md5);

// Whether the bytes hash to md5 exactly (an upper-case md5 never matches).
bool checkMd5(const std::vector<char>& bytes, const std::string& md5);

bool readFile(const std::filesystem::path& path, std::vector<char>& bytes);
bool writeFile(const std::filesystem::path& path, const void* data, std::size_t size);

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

// Whether a file name has the shape of a download's temporary file: 10 letters or digits
// and ".download".
bool isTemporaryDownloadName(const std::string& name);

// A new name for the folder probe's test file, and whether a name has that shape.
std::string makeFolderProbeName();
bool isFolderProbeName(const std::string& name);

// folder / filename for a file of the release, with "/" and "\" separating subfolders; the
// name's bytes are read in the system's narrow encoding for names (the ANSI code page on
// Windows), not as UTF-8. False for a name that encoding cannot read, one that would leave
// the folder (absolute, with a drive or root, or with ".." reaching above it), one that names
// the folder itself, or one whose way from the folder passes through a symbolic link on disk
// (a link among its existing folders, or the name itself a link to a folder): writing there
// would land outside. A link to a file is fine: it is
// replaced by the file, never written through.
bool resolveInstallPath(const std::filesystem::path& folder, const std::string& filename,
                        std::filesystem::path& path);

// The key under which two names of the release are one file of the folder: separators,
// "." and ".." resolved as resolveInstallPath does, compared as the file system compares
// names. Empty for a name that resolves to no file.
std::string installNameKey(const std::string& filename);

// Whether two entries of files name the same file (installNameKey); duplicate is then the
// second of them.
bool findDuplicateName(const std::vector<std::string>& filenames, std::string& duplicate);

// Whether a listed name is one the updater makes or sweeps in the installation folder
// itself, compared as installNameKey compares names: the folder's lock file, a temporary
// download's shape and the folder probe's shape (at the top of the folder, where they are
// made), "test_file.txt" (the probe file that earlier builds wrote and deleted there), and
// anything ending in ".remove" at any depth (the sweep deletes it). A release file of such a
// name would be replaced or deleted by the updater's own work.
bool isReservedName(const std::string& filename);

// The first entry of filenames that isReservedName refuses.
bool findReservedName(const std::vector<std::string>& filenames, std::string& reserved);

// Puts the verified temporary file in target's place. The old file goes only when the new
// one can take its place: it is moved aside under a ".remove" name first and put back when
// the new one cannot be moved in (a folder of that name, a name the file system refuses).
// False, logged, on any failure; temporary is then deleted.
bool replaceFile(const std::filesystem::path& temporary, const std::filesystem::path& target);

// "0755"-style octal text to permission bits, masked to 0755; false for anything else.
bool parseAccessMode(const std::string& text, unsigned& mode);

}  // namespace updater::tasks
