#include "app/log_api_loader.h"

#include "platform/executable_path.h"
#include "platform/known_folders.h"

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

bool BaseLoader::loadAt(const std::filesystem::path& file) {
    if (module_)
        return true;
    module_ = platform::loadLibraryAt(file);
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

LOGAPILoader::~LOGAPILoader() {
    writePending();
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        keeping_ = false;
    }
    unload();
}

void LOGAPILoader::push(const std::string& text) {
    if (direct_.load(std::memory_order_acquire)) {
        pushFn_(text.c_str());
        return;
    }
    std::lock_guard<std::mutex> guard(pendingLock_);
    if (direct_.load(std::memory_order_relaxed)) {
        pushFn_(text.c_str());  // handed over while this thread waited
    } else if (keeping_) {
        pending_.keep(PendingLog::Kind::kLine, text);
    }
}

void LOGAPILoader::printTitle(const std::string& text) {
    std::lock_guard<std::mutex> guard(pendingLock_);
    if (direct_.load(std::memory_order_relaxed)) {
        if (printTitleFn_)
            printTitleFn_(text.c_str());
    } else if (keeping_) {
        pending_.keep(PendingLog::Kind::kTitle, text);
    }
}

void LOGAPILoader::startTaking() {
    std::lock_guard<std::mutex> guard(pendingLock_);
    handOverLocked();
}

bool LOGAPILoader::loadFromInstallation(const std::filesystem::path& libraryFile) {
    std::lock_guard<std::mutex> guard(pendingLock_);
    if (direct_.load(std::memory_order_relaxed))
        return true;
    loadAt(libraryFile);
    handOverLocked();
    return direct_.load(std::memory_order_relaxed);
}

// The kept lines go first, in their order, so that the library's log reads as the run went.
void LOGAPILoader::handOverLocked() {
    if (!pushFn_)
        return;
    std::size_t dropped = 0;
    for (const PendingLog::Entry& entry : pending_.take(dropped)) {
        if (entry.kind == PendingLog::Kind::kLine) {
            pushFn_(entry.text.c_str());
        } else if (printTitleFn_) {
            printTitleFn_(entry.text.c_str());
        }
    }
    if (dropped > 0)
        pushFn_(droppedLinesNote(dropped).c_str());
    direct_.store(true, std::memory_order_release);
}

void LOGAPILoader::writePending() {
    std::lock_guard<std::mutex> guard(pendingLock_);
    if (direct_.load(std::memory_order_relaxed))
        return;
    std::size_t dropped = 0;
    const auto entries = pending_.take(dropped);
    const auto folder = platform::userLogFolder();
    if (!folder.empty())
        appendPendingLines(folder / "updater.log", entries, dropped);
}

void LOGAPILoader::resolveFunctions() {
    pushFn_ = reinterpret_cast<TextFunction>(symbol("LOGAPIPush"));
    flushAllFn_ = reinterpret_cast<TextFunction>(symbol("LOGAPIFlushAll"));
    abortFn_ = reinterpret_cast<TextFunction>(symbol("LOGAPIAbort"));
    printTitleFn_ = reinterpret_cast<TextFunction>(symbol("LOGAPIPrintTitle"));
}

void LOGAPILoader::clearFunctions() {
    direct_.store(false, std::memory_order_release);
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
        loader.setSearch(logLibrarySearch);
        const bool found = loader.load();
        loader.startTaking();
        return found;
    }();
    return loader;
}

}  // namespace app
