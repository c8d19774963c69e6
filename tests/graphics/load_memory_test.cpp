// PNG decoding into a display-free context: headers that promise more than the data holds.

#include "graphics/load_memory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/abstract_surface.h"
#include "tests/graphics/fake_graphics.h"

namespace {

void appendChunk(std::vector<std::uint8_t>& png, const std::string& type,
                 const std::vector<std::uint8_t>& data) {
    auto append32 = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    append32(static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    append32(static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A well-formed RGBA header of the given size, followed by a few bytes of image data only.
std::vector<std::uint8_t> headerOnlyPng(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(value >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    appendChunk(png, "IEND", {});
    return png;
}

TEST(LoadMemory, RefusesHugeImagesBeforeAllocatingTheirPixels) {
    fake::Context context;
    // A million pixels a side (libpng's own limit) would be a 4 TB buffer.
    for (const auto& [width, height] :
         {std::pair<std::uint32_t, std::uint32_t>{1000000, 1000000}, {8193, 1}, {1, 8193}}) {
        const std::vector<std::uint8_t> png = headerOnlyPng(width, height);
        EXPECT_EQ(loadMemory(&context, png.data(), png.size()), nullptr) << width << "x" << height;
    }
    // Within the bound the same cut-short data is still only corrupt.
    const std::vector<std::uint8_t> png = headerOnlyPng(64, 64);
    EXPECT_EQ(loadMemory(&context, png.data(), png.size()), nullptr);
    EXPECT_TRUE(context.created.empty());
}

}  // namespace
