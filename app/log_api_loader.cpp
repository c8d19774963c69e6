/*
 * Loads the logging library at run time and forwards text to it through function pointers looked
 * up by name. getLogApi() owns the single loader and loads it on first use; BaseLoader finds the
 * module, and LOGAPILoader supplies its name and functions. After a failed load the pointers stay
 * null and calls do nothing.
 */
#include "app/log_api_loader.h"

#include <atomic>

#include "platform/executable_path.h"

namespace app {

bool BaseLoader::load() {
    const std::string fileName = platform::libraryFileName(libraryName());
    module_ = platform::loadLibraryByName(fileName, search_);
    if (!module_) {
        module_ =
            platform::loadLibraryAt(platform::executablePath().parent_path() / "lib" / fileName);
    }
    if (module_)
        resolveFunctions();
    return module_ != nullptr;
}

// May be called repeatedly. The pointers are cleared with the module because they point into it.
void BaseLoader::unload() {
    if (module_) {
        platform::freeLibrary(module_);
        module_ = nullptr;
    }
    clearFunctions();
}

void LOGAPILoader::push(const std::string& text) const {
    // Tests the function, not the module, since a loaded library may lack this symbol.
    if (pushFn_)
        pushFn_(text.c_str());
}

void LOGAPILoader::printTitle(const std::string& text) const {
    if (printTitleFn_)
        printTitleFn_(text.c_str());
}

void LOGAPILoader::resolveFunctions() {
    pushFn_ = reinterpret_cast<TextFunction>(symbol("LOGAPIPush"));
    flushAllFn_ = reinterpret_cast<TextFunction>(symbol("LOGAPIFlushAll"));
    abortFn_ = reinterpret_cast<TextFunction>(symbol("LOGAPIAbort"));
    printTitleFn_ = reinterpret_cast<TextFunction>(symbol("LOGAPIPrintTitle"));
}

void LOGAPILoader::clearFunctions() {
    pushFn_ = nullptr;
    flushAllFn_ = nullptr;
    abortFn_ = nullptr;
    printTitleFn_ = nullptr;
}

namespace {

std::atomic<platform::LibrarySearch> logLibrarySearch{platform::LibrarySearch::kProgramAndSystem};

}  // namespace

void setLogLibrarySearch(platform::LibrarySearch search) {
    logLibrarySearch = search;
}

LOGAPILoader& getLogApi() {
    static LOGAPILoader loader;
    // Every caller passes this initialisation, so nobody logs before the load is done.
    [[maybe_unused]] static const bool loaded = [] {
        // The search must be set before load(), which reads it; later setLogLibrarySearch() calls
        // no longer affect this loader.
        loader.setSearch(logLibrarySearch);
        return loader.load();
    }();
    return loader;
}

}  // namespace app
