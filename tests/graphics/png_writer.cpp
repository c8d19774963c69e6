/*
 * Drives libpng's writer with callbacks that append to a vector, so an image is encoded without a
 * file. Palette and transparency are set before the header is written, and the one row is then
 * repeated for the full height.
 */
#include "png_writer.h"

#include <png.h>

namespace {

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encodePng(const PngRecipe& recipe) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports a failure by jumping back here, and the caller
    // gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToVector, noFlush);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colors;
    // Takes whole triples only: 7 palette bytes give 2 colours.
    for (std::size_t i = 0; i + 2 < recipe.palette.size(); i += 3) {
        colors.push_back({recipe.palette[i], recipe.palette[i + 1], recipe.palette[i + 2]});
    }
    if (!colors.empty())
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    if (!recipe.transparency.empty()) {
        png_set_tRNS(png, info, recipe.transparency.data(),
                     static_cast<int>(recipe.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<std::uint8_t> row = recipe.row;
    // libpng takes no row length, so the recipe's row must hold all the packed bytes its width
    // needs.
    for (int y = 0; y < recipe.height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
