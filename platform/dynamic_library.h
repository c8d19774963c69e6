#pragma once
// Loading shared libraries at run time. Handles are owned by the caller.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

using LibraryHandle = void*;

// File name of a library from its base name: "logging" -> "liblogging.so" / "logging.dll".
std::string libraryFileName(std::string_view baseName);

// By bare file name: the executable's folder first, then the system's library folders (on
// Windows System32 only: never the current folder or PATH). Null on failure.
LibraryHandle loadLibraryByName(const std::string& fileName);

// From a full path. Null on failure.
LibraryHandle loadLibraryAt(const std::filesystem::path& path);

void* librarySymbol(LibraryHandle library, const char* name);

void freeLibrary(LibraryHandle library);

}  // namespace platform
