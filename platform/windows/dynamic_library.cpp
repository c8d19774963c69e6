#include "platform/dynamic_library.h"

#include <windows.h>

#include <system_error>

#include "platform/executable_path.h"
#include "platform/windows/text_conversion.h"

namespace platform {

std::string libraryFileName(std::string_view baseName) {
    return std::string(baseName) + ".dll";
}

LibraryHandle loadLibraryByName(const std::string& fileName, LibrarySearch search) {
    // An installation's folder, then System32 only. The standard search would go on to the
    // current folder and every folder on PATH, where anyone can leave a library of that name.
    const std::wstring wideName = wideFromUtf8(fileName);
    const std::filesystem::path folder = executablePath().parent_path();
    std::error_code error;
    if (std::filesystem::is_directory(folder / L"lib", error)) {
        if (HMODULE library = LoadLibraryW((folder / wideName).c_str()))
            return library;
    }
    if (search == LibrarySearch::kInstallationOnly)
        return nullptr;
    return LoadLibraryExW(wideName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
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
