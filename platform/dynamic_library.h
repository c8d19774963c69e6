#pragma once
// Loading shared libraries at run time. Handles are owned by the caller.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

using LibraryHandle = void*;

// File name of a library from its base name: "logging" -> "liblogging.so" / "logging.dll".
std::string libraryFileName(std::string_view baseName);

// Where loadLibraryByName may look.
enum class LibrarySearch {
    kProgramAndSystem,  // the executable's folder, then the system's library folders
    kInstallationOnly,  // the executable's folder, and only when it is an installation
};

// By bare file name: the executable's folder first, then (kProgramAndSystem) the system's
// library folders (on Windows System32 only: never the current folder or PATH). On Windows
// the executable's folder counts only when it is an installation (it has a "lib" subfolder):
// an updater run from a downloads folder must not load what a web page left beside it. Null
// on failure.
LibraryHandle loadLibraryByName(const std::string& fileName, LibrarySearch search);

// From a full path. Null on failure.
LibraryHandle loadLibraryAt(const std::filesystem::path& path);

void* librarySymbol(LibraryHandle library, const char* name);

void freeLibrary(LibraryHandle library);

}  // namespace platform
