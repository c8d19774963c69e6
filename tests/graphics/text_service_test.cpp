// Fonts through FreeType: from memory, from files and from installed families.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "graphics/graphics_font.h"
#include "graphics/text_service_freetype.h"
#include "log_capture.h"
#include "test_fonts.h"

namespace {

// Fixture whose folder carries the process id in its name, so test processes running side by side
// do not delete each other's files. The font bytes stay in inter for the whole test, longer than
// the fonts a test body makes from them.
class TextService : public ::testing::Test {
protected:
    void SetUp() override {
        inter = test_fonts::readFile(test_fonts::interRegular());
        ASSERT_FALSE(inter.empty()) << "fonts-inter is not installed";
        folder = std::filesystem::temp_directory_path() /
                 ("brumewell-fonts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The service returns an owning raw pointer; wrapping it at once frees the font even when an
    // assertion leaves the test early.
    std::unique_ptr<AbstractTextServiceFont> fromMemory(std::int32_t points, std::int32_t dpi) {
        return std::unique_ptr<AbstractTextServiceFont>(
            service.createFontFromMemory(inter.data(), inter.size(), false, points, dpi, 0));
    }

    TextServiceFreeType service;
    std::vector<std::uint8_t> inter;
    std::filesystem::path folder;
};

TEST_F(TextService, ScaledFontReportsLogicalExtents) {
    // 16 points at 120 dpi is 26.67 device pixels per em.
    auto font = fromMemory(16, 120);
    FontMetrics device;
    font->getMetrics(device);
    EXPECT_GE(device.ascender, 22);
    EXPECT_LE(device.ascender, 28);
    EXPECT_EQ(device.lineExtent, device.ascender + device.descender);
    EXPECT_GT(device.spaceAdvance, 0);

    // The move leaves font null, so the device metrics have to be read before this line.
    GraphicsFont scaled(std::shared_ptr<AbstractTextServiceFont>(std::move(font)), 1.25f);
    FontMetrics logical;
    scaled.getMetrics(logical);
    // Logical extents are cut, not rounded: a device ascender of 26 gives 26 / 1.25 = 20.8,
    // reported as 20.
    EXPECT_EQ(logical.ascender, static_cast<std::int32_t>(device.ascender / 1.25f));
    EXPECT_EQ(logical.descender, static_cast<std::int32_t>(device.descender / 1.25f));
    EXPECT_EQ(logical.spaceAdvance, device.spaceAdvance);  // stays in device pixels
}

TEST_F(TextService, RendersGlyphCoverage) {
    auto font = fromMemory(16, 120);
    GlyphInfo h;
    ASSERT_TRUE(font->renderGlyph('H', h));
    ASSERT_NE(h.pixels, nullptr);
    // A capital is about 0.73 em high: 19 or 20 rows at 26.67 pixels per em.
    EXPECT_GE(h.rows, 18);
    EXPECT_LE(h.rows, 21);
    // One coverage byte per pixel and no padding between rows, so the pixel at (x, y) is at x +
    // width * y.
    EXPECT_EQ(h.pixels->pixels.size(), static_cast<std::size_t>(h.width * h.rows));
    // Samples the middle row at its centre, where the crossbar of the H runs, and at column 0,
    // where the left stem begins. One of the two being covered is enough.
    EXPECT_EQ(h.pixels->pixels[h.width / 2 + h.width * (h.rows / 2)] > 0 ||
                  h.pixels->pixels[h.width * (h.rows / 2)] > 0,
              true);
    FontMetrics metrics;
    font->getMetrics(metrics);
    // The offset runs from the top of the line down to the bitmap: with an ascender of 26 and a
    // bearing of 19 the glyph starts 7 rows down.
    EXPECT_EQ(h.topOffset, metrics.ascender - h.bearingY);

    GlyphInfo space;
    ASSERT_TRUE(font->renderGlyph(' ', space));
    // A blank glyph renders successfully but has no bitmap, so callers must check pixels before
    // reading. Its advance is still the sum of left, width and rightBearing.
    EXPECT_EQ(space.pixels, nullptr);
    EXPECT_GT(space.rightBearing + space.width + space.left, 0);
}

TEST_F(TextService, LoadsFontFilesAndInstalledFamilies) {
    // A font file is recognised by ".ttf" in its name; FreeType reads the format inside.
    const auto path = folder / "inter.ttf";
    std::filesystem::copy_file(test_fonts::interRegular(), path);
    std::unique_ptr<AbstractTextServiceFont> file(service.createFont(path.string(), 12, 96, 0));
    EXPECT_NE(file, nullptr);

    // A name without ".ttf" is looked up as an installed family, and the style flags are combined
    // with a bitwise or.
    std::unique_ptr<AbstractTextServiceFont> family(service.createFont("Inter", 12, 96, 0));
    EXPECT_NE(family, nullptr);
    std::unique_ptr<AbstractTextServiceFont> bold(
        service.createFont("Inter", 12, 96, kFontBold | kFontItalic));
    EXPECT_NE(bold, nullptr);
}

// The two ways in fail differently: createFontFromMemory still returns an object, which answers
// zeros and renders nothing, while createFont returns null.
TEST_F(TextService, FailuresAreLoggedAndGiveNoFont) {
    const std::vector<std::uint8_t> garbage(100, 0x42);
    std::unique_ptr<AbstractTextServiceFont> broken(
        service.createFontFromMemory(garbage.data(), garbage.size(), true, 12, 96, 0));
    FontMetrics metrics;
    broken->getMetrics(metrics);  // a font without a face answers zeros
    EXPECT_EQ(metrics.ascender, 0);
    GlyphInfo glyph;
    EXPECT_FALSE(broken->renderGlyph('a', glyph));
    EXPECT_TRUE(test_log::contains("TextServiceFontFreeType::TextServiceFontFreeType"));
    EXPECT_TRUE(test_log::contains("Failed to load font from memory"));

    const auto missing = folder / "missing.ttf";
    EXPECT_EQ(service.createFont(missing.string(), 12, 96, 0), nullptr);
    EXPECT_TRUE(test_log::contains("Failed to load font file: " + missing.string()));

    const auto text = folder / "notes.ttf";
    // The temporary stream is closed at the end of this statement, so the 4096 bytes are on disk
    // before createFont opens the file.
    std::ofstream(text) << std::string(4096, 'x');  // readable, but no font format
    EXPECT_EQ(service.createFont(text.string(), 12, 96, 0), nullptr);
    EXPECT_TRUE(test_log::contains("Font format not supported"));

    EXPECT_EQ(service.createFont("No Such Family 7f3a", 12, 96, 0), nullptr);
    EXPECT_TRUE(test_log::contains("font is not supported: No Such Family 7f3a"));
}

}  // namespace
