#pragma once
// The FreeType library handle, shared by the text service and every font it made, so that a
// font may outlive the service. FreeType wants face creation and release serialised per
// library: take `mutex` around them.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

class FreeTypeLibrary {
public:
    FreeTypeLibrary();
    ~FreeTypeLibrary();

    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    FT_Library handle() const { return library_; }
    std::mutex& mutex() { return mutex_; }

private:
    FT_Library library_ = nullptr;
    std::mutex mutex_;
};
