#pragma once
// File names as the installation's file system sees them. No state; any thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// A form of a relative name (UTF-8, "/" between folders) under which two names are equal
// exactly when the file system takes them for the same file: Windows compares names without
// regard to case, Linux byte by byte.
std::string fileNameKey(std::string_view name);

// The lower case of a letter (a Unicode code point; anything else as it is), as this system
// compares file names when it ignores case: É and é are one name.
char32_t lowerCaseLetter(char32_t point);

// What stands at path itself, links not followed. A link leads elsewhere: a symbolic link,
// and on Windows any reparse point (a junction or mount point too, which the C++ runtime there
// takes for plain folders). kMissing also when the entry cannot be looked at.
enum class EntryKind { kMissing, kLink, kOther };
EntryKind entryKind(const std::filesystem::path& path);

inline bool isLink(const std::filesystem::path& path) {
    return entryKind(path) == EntryKind::kLink;
}

// Whether path is a regular file with no other name (one hard link), links not followed: a
// file that may be written in place without changing a file somewhere else.
bool isSoleRegularFile(const std::filesystem::path& path);

// The longest name an entry of folder may have, in units of a path's native form (bytes on
// POSIX systems, UTF-16 units on Windows), as the folder's file system says; 255 (the usual
// limit) when it cannot tell.
std::size_t nameLimit(const std::filesystem::path& folder);

// name with its end cut off so that it and suffixUnits more units fit in limit, never in the
// middle of a character; empty when nothing of it fits.
std::filesystem::path cutNameToFit(const std::filesystem::path& name, std::size_t suffixUnits,
                                   std::size_t limit);

// Creates path as a new file holding content; fails, touching nothing, when anything (a link
// too) already has that name. The file is closed again; one it made but could not fill (a
// full disk) is removed.
bool writeNewFile(const std::filesystem::path& path, std::string_view content);

}  // namespace platform
