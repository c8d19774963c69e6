/*
 * Turns a PNG held in memory into a surface: libpng decodes it to 8-bit RGBA or 8-bit grey, and
 * the pixels are uploaded to a surface made by the context. loadMemory creates the libpng
 * structures, the read cursor and the output image before it calls decodePng, so their destructors
 * still run when libpng jumps out on an error. libpng pulls its input through readFromMemory,
 * which moves the cursor forward. The plane given to the surface only borrows the decoded pixels,
 * so they must live until the upload is done.
 */
#include "graphics/load_memory.h"

#include <png.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/log.h"
#include "graphics/abstract_graphics_context.h"
#include "graphics/abstract_surface.h"

namespace {

// The built-in images are at most 1024 pixels a side. A header claiming more is corrupt: its
// pixel buffer, allocated before any image data is read, could reach terabytes.
constexpr png_uint_32 kMaxSide = 8192;

// Cursor over the caller's bytes, which it does not own. offset never passes length.
struct MemoryReader {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t offset;
};

struct DecodedImage {
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t format = kSurfaceFormatNone;
    bool unknownFormat = false;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Comparing with what is left avoids a sum that could overflow. With 100 bytes and offset 90,
    // a request for 16 finds 10 left and fails.
    const std::size_t remaining = reader->length - reader->offset;
    // Truncated data is an error: decoding on would read bytes that are not there.
    if (count > remaining)
        png_error(png, "truncated");
    std::memcpy(out, reader->bytes + reader->offset, count);
    reader->offset += count;
}

// An error handler must not return to libpng, so this one jumps back to the setjmp in decodePng.
// The message is dropped.
void quietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quietWarning(png_structp, png_const_charp) {}

// Owns libpng's read and info structures.
struct PngReadStruct {
    // The member initialisers run first, so info stays null when the first call fails. The caller
    // must check both pointers.
    PngReadStruct() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    // A copy would destroy the same libpng structures twice.
    PngReadStruct(const PngReadStruct&) = delete;
    PngReadStruct& operator=(const PngReadStruct&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// libpng reports errors by longjmp: only plain data and objects created before setjmp live in
// this frame, and they are reached through pointers so they stay valid after the jump.
bool decodePng(PngReadStruct* reader, MemoryReader* input, DecodedImage* image) {
    png_structp png = reader->png;
    png_infop info = reader->info;
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_read_fn(png, input, readFromMemory);
    // The limits must be set before png_read_info, which checks the header against them.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);

    const png_byte colorType = png_get_color_type(png, info);
    // Keeps the high byte of each sample: 0x12FF becomes 0x12.
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    // Palette entries become RGB. Alpha comes from the tRNS chunk when there is one, otherwise
    // each pixel gets 255, so both paths end as RGBA.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
        } else {
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        }
    } else if (colorType == PNG_COLOR_TYPE_RGB) {
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    } else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // The alpha channel is already there, so repeating grey as R, G and B is enough for RGBA.
        png_set_gray_to_rgb(png);
    } else if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    // Applies the transformations requested above to info. The type, depth and row size read from
    // here on describe the output, not the file.
    png_read_update_info(png, info);

    const png_byte updatedType = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    if (updatedType == PNG_COLOR_TYPE_RGB_ALPHA && depth == 8) {
        image->format = kSurfaceFormatRGBA;
    } else if (updatedType == PNG_COLOR_TYPE_GRAY && depth == 8) {
        image->format = kSurfaceFormatAlpha;
    } else {
        // Tells this case from a libpng error, so that loadMemory logs only this one.
        image->unknownFormat = true;
        return false;
    }

    image->width = png_get_image_width(png, info);
    image->height = png_get_image_height(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // One block holds all rows without gaps. A 3 x 2 RGBA image has rows of 12 bytes, so row 1
    // starts at byte 12 of 24.
    image->pixels.resize(rowBytes * image->height);
    image->rows.resize(image->height);
    for (std::uint32_t row = 0; row < image->height; ++row) {
        image->rows[row] = image->pixels.data() + rowBytes * row;
    }
    png_read_image(png, image->rows.data());
    return true;
}

}  // namespace

std::unique_ptr<AbstractSurface> loadMemory(AbstractGraphicsContext* context,
                                            const std::uint8_t* bytes, std::size_t length) {
    // The length test must come before the signature test, which reads 8 bytes.
    if (!context || !bytes || length <= 7 || png_sig_cmp(bytes, 0, 8) != 0)
        return nullptr;

    PngReadStruct reader;
    if (!reader.png || !reader.info)
        return nullptr;
    MemoryReader input{bytes, length, 0};
    DecodedImage image;
    if (!decodePng(&reader, &input, &image)) {
        if (image.unknownFormat) {
            BRUMEWELL_LOG_AS(app::LogLevel::Error, "loadMemory") << "unknown plane format";
        }
        return nullptr;
    }

    std::unique_ptr<AbstractSurface> surface(context->createSurface());
    if (!surface)
        return nullptr;
    const auto width = static_cast<std::int32_t>(image.width);
    const auto height = static_cast<std::int32_t>(image.height);
    surface->CreateSurface({image.format, width, height});
    PlaneImage planes;
    // initPlanes clears the data pointer and the region, so setPixels has to follow it.
    planes.initPlanes(image.format, width, height, PlaneImage::kLayoutOnly);
    planes.planes[0].setPixels(width, height, image.pixels.data());
    surface->upload(planes, 0, 0);
    return surface;
}
