/*
 * Declares the FreeType implementation of the text service, whose only state is the library it
 * shares with its fonts.
 */
#pragma once
// Creates FreeType fonts from memory, from font files and from installed families.
// Any thread may create fonts.

#include <memory>

#include "graphics/freetype_library.h"
#include "graphics/text_service.h"

class TextServiceFreeType final : public AbstractTextService {
public:
    TextServiceFreeType();
    ~TextServiceFreeType() override;

    // The result is not null even when FreeType rejects the bytes; renderGlyph of such a font
    // returns false.
    std::unique_ptr<AbstractTextServiceFont> createFontFromMemory(const std::uint8_t* data,
                                                                  std::size_t size, bool ownsData,
                                                                  std::int32_t points,
                                                                  std::int32_t dpi,
                                                                  std::uint32_t flags) override;
    std::unique_ptr<AbstractTextServiceFont> createFont(const std::string& name,
                                                        std::int32_t points, std::int32_t dpi,
                                                        std::uint32_t flags) override;

private:
    // Its mutex guards the opening and closing of faces, which lets several threads create fonts
    // at once.
    std::shared_ptr<FreeTypeLibrary> library_;
};
