#pragma once
// Encodes small PNG images in memory for the decoder tests.

#include <cstdint>
#include <vector>

struct PngRecipe {
    int colorType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    int width;
    int height;
    std::vector<std::uint8_t> row;           // one packed row, repeated for every row
    std::vector<std::uint8_t> palette;       // RGB triples, palette images only
    std::vector<std::uint8_t> transparency;  // palette alpha entries, if any
};

std::vector<std::uint8_t> encodePng(const PngRecipe& recipe);
