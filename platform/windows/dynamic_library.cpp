#include "platform/dynamic_library.h"

#include <windows.h>

namespace platform {

std::string libraryFileName(std::string_view baseName) {
    return std::string(baseName) + ".dll";
}

LibraryHandle loadLibraryByName(const std::string& fileName) {
    return LoadLibraryA(fileName.c_str());
}

LibraryHandle loadLibraryAt(const std::filesystem::path& path) {
    return LoadLibraryW(path.c_str());
}

void* librarySymbol(LibraryHandle library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name))
                   : nullptr;
}

void freeLibrary(LibraryHandle library) {
    if (library)
        FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace platform
