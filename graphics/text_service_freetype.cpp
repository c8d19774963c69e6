/*
 * Builds fonts that share one FreeType library, from the caller's bytes, a font file or an
 * installed font. In createFont the name picks the source, installed fonts are first read into
 * memory, and a font that ends up without a face is discarded.
 */
#include "graphics/text_service_freetype.h"

#include <vector>

#include "app/log.h"
#include "graphics/text_service_font_freetype.h"
#include "platform/installed_fonts.h"

// Fonts take their own share of this pointer, so the library stays alive for them even after the
// service is gone.
TextServiceFreeType::TextServiceFreeType() : library_(std::make_shared<FreeTypeLibrary>()) {}

TextServiceFreeType::~TextServiceFreeType() = default;

std::unique_ptr<AbstractTextServiceFont> TextServiceFreeType::createFontFromMemory(
    const std::uint8_t* data, std::size_t size, bool ownsData, std::int32_t points,
    std::int32_t dpi, std::uint32_t flags) {
    return std::make_unique<TextServiceFontFreeType>(library_, data, size, ownsData, points, dpi,
                                                     flags);
}

std::unique_ptr<AbstractTextServiceFont> TextServiceFreeType::createFont(const std::string& name,
                                                                         std::int32_t points,
                                                                         std::int32_t dpi,
                                                                         std::uint32_t flags) {
    std::unique_ptr<TextServiceFontFreeType> font;
    // The match is case-sensitive and may be anywhere in the name. For a file, the bold and italic
    // flags have no effect; the face stored in it decides.
    if (name.find(".ttf") != std::string::npos) {
        font = std::make_unique<TextServiceFontFreeType>(library_, std::filesystem::u8path(name), 0,
                                                         points, dpi, flags);
    } else {
        std::vector<std::uint8_t> bytes;
        if (!platform::loadInstalledFont(name, points, (flags & kFontBold) != 0,
                                         (flags & kFontItalic) != 0, bytes)) {
            BRUMEWELL_LOG_AS(app::LogLevel::Error, "TextServiceFreeType::createFont")
                << "font is not supported: " << name;
            return nullptr;
        }
        // The bytes are local to this branch, so the font is told to keep its own copy.
        font = std::make_unique<TextServiceFontFreeType>(library_, bytes.data(), bytes.size(), true,
                                                         points, dpi, flags);
    }
    if (!font->hasFace())
        return nullptr;
    return font;
}
