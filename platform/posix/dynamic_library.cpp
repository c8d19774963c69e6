#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <system_error>

#include "platform/executable_path.h"

namespace platform {

std::string libraryFileName(std::string_view baseName) {
    return "lib" + std::string(baseName) + ".so";
}

LibraryHandle loadLibraryByName(const std::string& fileName, LibrarySearch search) {
    // The executable's folder first, as the Windows loader searches. dlopen's own $ORIGIN
    // lookup is not enough: it uses the run path of whoever calls dlopen, which is not the
    // executable when a runtime (a sanitizer's, for one) intercepts the call.
    const std::filesystem::path beside = executablePath().parent_path() / fileName;
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error)) {
        if (LibraryHandle library = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
            return library;
    }
    if (search == LibrarySearch::kInstallationOnly)
        return nullptr;
    return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

LibraryHandle loadLibraryAt(const std::filesystem::path& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(LibraryHandle library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void freeLibrary(LibraryHandle library) {
    if (library)
        dlclose(library);
}

}  // namespace platform
