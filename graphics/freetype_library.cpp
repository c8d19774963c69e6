/*
 * Ties one FT_Library to an object's lifetime; handle() is null if initialisation failed.
 */
#include "graphics/freetype_library.h"

FreeTypeLibrary::FreeTypeLibrary() {
    if (FT_Init_FreeType(&library_) != 0)
        library_ = nullptr;
}

FreeTypeLibrary::~FreeTypeLibrary() {
    if (library_)
        FT_Done_FreeType(library_);
}
