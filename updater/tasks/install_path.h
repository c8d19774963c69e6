#pragma once
// The security boundary between the names of the release's file list and the disk: every
// name the list gives reaches the installation folder only through these rules. A name must
// resolve inside the folder without passing through a link, name no file twice, and name no
// file the updater makes or sweeps there itself (its lock, temporary downloads, the folder
// probe, ".remove" leftovers). The names the list gives are hostile input. Any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace updater::tasks {

// A new name for a download's temporary file, and whether a file name has the shape of one:
// 10 letters or digits and ".download", or a resumable download's name.
std::string makeTemporaryDownloadName();
bool isTemporaryDownloadName(const std::string& name);

// The temporary file of a download that can be resumed, the same for every run: 32 lower-case
// hexadecimal digits (derived from the content's expected digest and the listed name, so two
// entries of the same content never share one) and ".download".
std::string resumableDownloadName(const std::string& expectedDigest, const std::string& filename);

// A new name for the folder probe's test file, and whether a name has that shape.
std::string makeFolderProbeName();
bool isFolderProbeName(const std::string& name);

// folder / filename for a file of the release, with "/" and "\" separating subfolders; the
// name's bytes are read in the system's narrow encoding for names (the ANSI code page on
// Windows), not as UTF-8. False for a name that encoding cannot read, one that would leave
// the folder (absolute, with a drive or root, or with ".." reaching above it), one that names
// the folder itself, or one whose way from the folder passes through a symbolic link on disk
// (a link among its existing folders, or the name itself a link to a folder): writing there
// would land outside. A link to a file is fine: it is replaced by the file, never written
// through.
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
// itself, compared as installNameKey compares names: the folder's lock file, the record of the
// installed release, a temporary
// download's shape and the folder probe's shape (at the top of the folder, where they are
// made), "test_file.txt" (the probe file that earlier builds wrote and deleted there), and
// anything ending in ".remove" at any depth (the sweep deletes it). A release file of such a
// name would be replaced or deleted by the updater's own work.
bool isReservedName(const std::string& filename);

// The kinds of name that isReservedName refuses.
enum class ReservedName {
    kNone,
    kLockFile,       // the folder's lock file
    kStateFile,      // the record of the installed release
    kProbeFile,      // "test_file.txt"
    kProbeShape,     // the folder probe's shape
    kDownloadShape,  // a temporary download's shape (either of them)
    kRemoveSuffix,   // ".remove" at the end, at any depth
};

// Which of the updater's own names key is. key is a normal name ('/'-separated, no empty,
// "." or ".." elements) already in a compared form, and keyOf gives the updater's names that
// form: the file system's (platform::fileNameKey) for this system's folder, or a case-blind
// one for a release that any system may install.
ReservedName reservedNameKind(const std::string& key, std::string (*keyOf)(std::string_view));

// The first entry of filenames that isReservedName refuses.
bool findReservedName(const std::vector<std::string>& filenames, std::string& reserved);

}  // namespace updater::tasks
