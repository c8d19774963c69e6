#pragma once
// A FreeType face at one size. Not thread-safe: its GraphicsFont serialises the calls.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "graphics/freetype_library.h"
#include "graphics/text_service.h"

class TextServiceFontFreeType final : public AbstractTextServiceFont {
public:
    // From bytes in memory; with ownsData the font keeps its own copy of them, else the bytes
    // must outlive the font.
    TextServiceFontFreeType(std::shared_ptr<FreeTypeLibrary> library, const std::uint8_t* data,
                            std::size_t size, bool ownsData, std::int32_t points, std::int32_t dpi,
                            std::uint32_t flags);
    // From a font file, face `faceIndex`.
    TextServiceFontFreeType(std::shared_ptr<FreeTypeLibrary> library,
                            const std::filesystem::path& path, std::int32_t faceIndex,
                            std::int32_t points, std::int32_t dpi, std::uint32_t flags);
    ~TextServiceFontFreeType() override;

    TextServiceFontFreeType(const TextServiceFontFreeType&) = delete;
    TextServiceFontFreeType& operator=(const TextServiceFontFreeType&) = delete;

    void getMetrics(FontMetrics& out) override;
    bool renderGlyph(std::uint32_t codepoint, GlyphInfo& out) override;

    bool hasFace() const { return face_ != nullptr; }

private:
    void setCharacterSize(std::int32_t points, std::int32_t dpi);
    FT_Int32 loadFlags() const;

    std::shared_ptr<FreeTypeLibrary> library_;
    FT_Face face_ = nullptr;
    std::int32_t spaceAdvance_ = -1;
    std::vector<std::uint8_t> ownedData_;
    bool ownsData_ = false;
    bool autoHint_ = false;
};
