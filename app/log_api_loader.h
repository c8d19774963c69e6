#pragma once
// The loader of the separate logging library. The library is looked up once, on the first
// logging call of the process, and unloaded at exit. Until a library takes the lines they are
// kept in memory (bounded): a run that finds the library only in the installation it has
// made hands them over then, and one that never finds it writes them to the user's log
// folder at its end.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/pending_log.h"
#include "platform/dynamic_library.h"

namespace app {

class BaseLoader {
public:
    // By bare name (platform::loadLibraryByName with the search set), then from
    // <executable folder>/lib/.
    bool load();
    // From this file, unless a library is loaded already.
    bool loadAt(const std::filesystem::path& file);
    void setSearch(platform::LibrarySearch search) { search_ = search; }
    void unload();
    bool isLoaded() const { return module_ != nullptr; }

protected:
    BaseLoader() = default;
    ~BaseLoader() = default;  // never deleted through a base pointer

    virtual void resolveFunctions() = 0;
    virtual void clearFunctions() = 0;
    virtual std::string libraryName() const = 0;

    void* symbol(const char* name) const { return platform::librarySymbol(module_, name); }

private:
    platform::LibraryHandle module_ = nullptr;
    platform::LibrarySearch search_ = platform::LibrarySearch::kProgramAndSystem;
};

class LOGAPILoader final : public BaseLoader {
public:
    using TextFunction = void (*)(const char*);

    LOGAPILoader() = default;
    // Writes what no library took, then unloads.
    ~LOGAPILoader();

    LOGAPILoader(const LOGAPILoader&) = delete;
    LOGAPILoader& operator=(const LOGAPILoader&) = delete;

    // Any thread.
    void push(const std::string& text);
    void printTitle(const std::string& text);

    // After the first load: lines go to the library from now on, or are kept.
    void startTaking();

    // Loads the library from this file of an installation unless one is loaded, and hands it
    // the lines kept so far. True when a library takes lines afterwards.
    bool loadFromInstallation(const std::filesystem::path& libraryFile);

    // Appends the lines kept so far to updater.log in the user's log folder. For an end of
    // the process that runs no static destructors.
    void writePending();

protected:
    void resolveFunctions() override;
    void clearFunctions() override;
    std::string libraryName() const override { return "logging"; }

private:
    void handOverLocked();

    TextFunction pushFn_ = nullptr;
    TextFunction flushAllFn_ = nullptr;
    TextFunction abortFn_ = nullptr;
    TextFunction printTitleFn_ = nullptr;

    // Set once the library has every kept line: from then on lines go to it without the lock.
    std::atomic<bool> direct_{false};
    std::mutex pendingLock_;  // guards pending_, keeping_ and the hand-over
    PendingLog pending_;
    bool keeping_ = true;  // false once unloaded: what comes after is dropped
};

// The process-wide loader, created and loaded on first use (thread-safe).
LOGAPILoader& getLogApi();

// Where the process-wide loader looks; call before the first logging call. The elevated
// --firewall copy takes the library only from an installation.
void setLogLibrarySearch(platform::LibrarySearch search);

}  // namespace app
