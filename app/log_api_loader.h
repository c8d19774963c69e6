#pragma once
// The loader of the separate logging library. The library is looked up once, on the first
// logging call of the process, and unloaded at exit; without it logging is silent.

#include <string>

#include "platform/dynamic_library.h"

namespace app {

class BaseLoader {
public:
    // By bare name with the system's search, then from <executable folder>/lib/.
    bool load();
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

}  // namespace app
