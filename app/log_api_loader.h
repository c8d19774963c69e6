#pragma once
// The loader of the separate logging library. The library is looked up once, on the first
// logging call of the process, and unloaded at exit; without it logging is silent.

#include <string>

#include "platform/dynamic_library.h"

namespace app {

class BaseLoader {
public:
    // By bare name (platform::loadLibraryByName with the search set), then from
    // <executable folder>/lib/.
    bool load();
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
    ~LOGAPILoader() { unload(); }

    LOGAPILoader(const LOGAPILoader&) = delete;
    LOGAPILoader& operator=(const LOGAPILoader&) = delete;

    void push(const std::string& text) const;
    void printTitle(const std::string& text) const;

protected:
    void resolveFunctions() override;
    void clearFunctions() override;
    std::string libraryName() const override { return "logging"; }

private:
    TextFunction pushFn_ = nullptr;
    TextFunction flushAllFn_ = nullptr;
    TextFunction abortFn_ = nullptr;
    TextFunction printTitleFn_ = nullptr;
};

// The process-wide loader, created and loaded on first use (thread-safe).
LOGAPILoader& getLogApi();

// Where the process-wide loader looks; call before the first logging call. The elevated
// --firewall copy takes the library only from an installation.
void setLogLibrarySearch(platform::LibrarySearch search);

}  // namespace app
