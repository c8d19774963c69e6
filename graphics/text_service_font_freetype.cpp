/*
 * Opens a font face with FreeType from bytes in memory, sets its size once and then answers metric
 * and glyph requests from it. A constructor that cannot open the face logs the failure and leaves
 * face_ null, which the later calls test before touching FreeType. Opening and closing a face
 * change the shared library and so take its mutex; metrics and glyph loads work on the face alone
 * and rely on the caller to serialise them.
 */
#include "graphics/text_service_font_freetype.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/log.h"

namespace {

constexpr const char* kConstructorName = "TextServiceFontFreeType::TextServiceFontFreeType";

}  // namespace

TextServiceFontFreeType::TextServiceFontFreeType(std::shared_ptr<FreeTypeLibrary> library,
                                                 const std::uint8_t* data, std::size_t size,
                                                 bool ownsData, std::int32_t points,
                                                 std::int32_t dpi, std::uint32_t flags)
    : library_(std::move(library)), ownsData_(ownsData), autoHint_(flags & kFontAutoHint) {
    // FreeType reads from the given bytes as long as the face is open and makes no copy, so data
    // is redirected to a copy that lives as long as this object.
    if (ownsData_) {
        ownedData_.assign(data, data + size);
        data = ownedData_.data();
    }
    // Starts as a failure, so a missing library handle or null data, which skip the open call, end
    // in the same error branch as bytes FreeType rejects.
    FT_Error error = FT_Err_Invalid_Argument;
    if (library_->handle() && data) {
        std::lock_guard<std::mutex> lock(library_->mutex());
        error = FT_New_Memory_Face(library_->handle(), data, static_cast<FT_Long>(size), 0, &face_);
    }
    if (error != 0) {
        face_ = nullptr;
        BRUMEWELL_LOG_AS(app::LogLevel::Error, kConstructorName)
            << "Failed to load font from memory";
        return;
    }
    setCharacterSize(points, dpi);
}

TextServiceFontFreeType::TextServiceFontFreeType(std::shared_ptr<FreeTypeLibrary> library,
                                                 const std::filesystem::path& path,
                                                 std::int32_t faceIndex, std::int32_t points,
                                                 std::int32_t dpi, std::uint32_t flags)
    : library_(std::move(library)), ownsData_(true), autoHint_(flags & kFontAutoHint) {
    // The file is read here rather than by FreeType, so that any path the system can open
    // works, wide characters included.
    std::ifstream file(path, std::ios::binary);
    if (file) {
        ownedData_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // A file that did not open keeps this code and is logged as a load failure, not as an
    // unsupported format.
    FT_Error error = FT_Err_Cannot_Open_Resource;
    if (file && library_->handle()) {
        std::lock_guard<std::mutex> lock(library_->mutex());
        error = FT_New_Memory_Face(library_->handle(), ownedData_.data(),
                                   static_cast<FT_Long>(ownedData_.size()), faceIndex, &face_);
    }
    if (error == FT_Err_Unknown_File_Format) {
        face_ = nullptr;
        BRUMEWELL_LOG_AS(app::LogLevel::Error, kConstructorName) << "Font format not supported";
    } else if (error != 0) {
        face_ = nullptr;
        BRUMEWELL_LOG_AS(app::LogLevel::Error, kConstructorName)
            << "Failed to load font file: " << path;
    }
    if (face_)
        setCharacterSize(points, dpi);
}

TextServiceFontFreeType::~TextServiceFontFreeType() {
    if (!face_)
        return;
    // Members are destroyed after this body, so the library and the owned bytes still exist while
    // the face is closed.
    std::lock_guard<std::mutex> lock(library_->mutex());
    FT_Done_Face(face_);
}

void TextServiceFontFreeType::setCharacterSize(std::int32_t points, std::int32_t dpi) {
    // FreeType takes the size in 1/64 point: 12 points become 768, which at 96 dpi is 16 pixels
    // per em. The width of 0 means the same as the height.
    if (FT_Set_Char_Size(face_, 0, points * 64, static_cast<FT_UInt>(dpi),
                         static_cast<FT_UInt>(dpi)) != 0) {
        BRUMEWELL_LOG_AS(app::LogLevel::Error, kConstructorName) << "Failed to set character size";
    }
}

// Shared by the space and the rendered glyphs, so that both advances come from the same kind of
// hinting.
FT_Int32 TextServiceFontFreeType::loadFlags() const {
    return autoHint_ ? FT_LOAD_FORCE_AUTOHINT : FT_LOAD_DEFAULT;
}

void TextServiceFontFreeType::getMetrics(FontMetrics& out) {
    out = FontMetrics{};
    if (!face_)
        return;
    // -1 means not loaded yet. The space is loaded on the first call only, and that load replaces
    // the contents of the face's single glyph slot.
    if (spaceAdvance_ == -1) {
        FT_Load_Glyph(face_, FT_Get_Char_Index(face_, ' '), loadFlags() | FT_LOAD_NO_BITMAP);
        spaceAdvance_ = static_cast<std::int32_t>(face_->glyph->metrics.horiAdvance / 64);
    }
    const FT_Size_Metrics& size = face_->size->metrics;
    // Sizes are in 1/64 pixel and the descender is negative below the baseline. An ascender of
    // 960, a descender of -320 and a height of 1472 give 15, 5, a line extent of 20 and a line gap
    // of 3.
    out.ascender = static_cast<std::int32_t>(size.ascender / 64);
    out.descender = static_cast<std::int32_t>(-size.descender / 64);
    out.lineExtent = out.ascender + out.descender;
    out.spaceAdvance = spaceAdvance_;
    // Read from the glyph slot, so it belongs to whichever glyph was loaded last: the space after
    // the first call, later the glyph rendered before this one.
    out.lastBearingY = static_cast<std::int32_t>(face_->glyph->metrics.horiBearingY / 64);
    out.maxAdvance = static_cast<std::int32_t>(size.max_advance / 64);
    out.lineGap = static_cast<std::int32_t>(size.height / 64) - out.ascender - out.descender;
    out.underlineThickness = std::max(1, face_->underline_thickness / 64);
    out.underlinePosition = face_->underline_position / 64;
}

bool TextServiceFontFreeType::renderGlyph(std::uint32_t codepoint, GlyphInfo& out) {
    if (!face_)
        return false;
    // Must come before the glyph is loaded, since the first getMetrics call loads the space into
    // the same slot and would overwrite it.
    FontMetrics metrics;
    getMetrics(metrics);
    FT_Load_Glyph(face_, FT_Get_Char_Index(face_, codepoint), loadFlags() | FT_LOAD_RENDER);
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.bearingY = static_cast<std::int32_t>(slot->metrics.horiBearingY / 64);
    out.left = slot->bitmap_left;
    out.width = static_cast<std::int32_t>(bitmap.width);
    out.rows = static_cast<std::int32_t>(bitmap.rows);
    // What remains of the advance after the left offset and the bitmap: 640/64 = 10 with left 1
    // and width 7 leaves 2. It is negative when the glyph reaches past its advance.
    out.rightBearing = static_cast<std::int32_t>(slot->advance.x / 64) - out.width - out.left;
    out.topOffset = metrics.ascender - slot->bitmap_top;
    out.pixels.reset();
    // A glyph without a grey bitmap, such as a space, still succeeds: its measurements are filled
    // in and pixels stays null.
    if (out.width == 0 || out.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return true;

    auto glyph = std::make_unique<GlyphBitmap>();
    glyph->width = out.width;
    glyph->rows = out.rows;
    glyph->pixels.resize(static_cast<std::size_t>(out.width) * out.rows);
    const int pitch = std::abs(bitmap.pitch);
    for (int row = 0; row < out.rows; ++row) {
        // A negative pitch is taken as rows stored bottom-up, so with 10 rows, output row 0 comes
        // from source row 9. Copying only the width drops any row padding.
        const int sourceRow = bitmap.pitch >= 0 ? row : out.rows - 1 - row;
        std::copy_n(bitmap.buffer + static_cast<std::size_t>(sourceRow) * pitch, out.width,
                    glyph->pixels.data() + static_cast<std::size_t>(row) * out.width);
    }
    out.pixels = std::move(glyph);
    return true;
}
