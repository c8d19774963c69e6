// Surfaces on a real OpenGL context: texture life, limits, YUV programs, streaming and PNG
// decoding, read back with glReadPixels.

#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include "gl_test_window.h"
#include "graphics/load_memory.h"
#include "graphics/surface_opengl.h"
#include "log_capture.h"
#include "png_writer.h"

namespace {

const Pixel kBlack{0, 0, 0, 255};
const Pixel kWhite{255, 255, 255, 255};

// Leaves alpha out, as near() does not compare it either.
std::string describe(const Pixel& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// Draws the whole surface over (20, 20, 40, 40) on a fresh frame; answers the centre pixel.
Pixel drawAndSample(GLTestWindow& gl, AbstractSurface& surface, int width, int height) {
    gl.context().Clear();
    // Opaque white leaves the texture's colours as they are, so the sample can be compared with
    // the surface's own colour.
    gl.context().setColor(0xFFFFFFFF);
    surface.draw(20, 20, 40, 40, Rect{0, 0, width, height}, 0);
    // Quads are batched, so the read below needs this flush to find them in the back buffer.
    gl.context().flush();
    return gl.pixel(40, 40);
}

TEST(SurfaceGL, RecreatingKeepsOrRebuildsTextures) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    SurfaceOpenGL surface(&gl.context());
    // Before CreateSurface there is no size to divide by, and the answer is -1.
    EXPECT_FLOAT_EQ(surface.toTexCoords(Rect{1, 1, 1, 1}).u, -1);
    ASSERT_TRUE(surface.CreateSurface({kSurfaceFormatRGBA, 64, 32}));
    // The address identifies the texture object: an equal description must keep it rather than
    // build another.
    const Texture* first = surface.textures()->planes[0].get();
    ASSERT_TRUE(surface.CreateSurface({kSurfaceFormatRGBA, 64, 32}));
    EXPECT_EQ(surface.textures()->planes[0].get(), first);
    ASSERT_TRUE(surface.CreateSurface({kSurfaceFormatRGBA, 128, 32}));
    EXPECT_EQ(surface.textures()->planes[0]->width(), 128);
    ASSERT_TRUE(surface.CreateSurface({kSurfaceFormatYUV420Planar, 128, 32}));
    EXPECT_NE(surface.textures()->program, nullptr);
    // Chroma planes have half the size each way, so 128 x 32 gives 64 x 16.
    EXPECT_EQ(surface.textures()->planes[2]->width(), 64);
    EXPECT_EQ(surface.textures()->planes[2]->height(), 16);
    // Going back to a single-plane format must drop the program and the extra planes, or later
    // draws would still be converted from YUV.
    ASSERT_TRUE(surface.CreateSurface({kSurfaceFormatBGRA, 128, 32}));
    EXPECT_EQ(surface.textures()->program, nullptr);
    EXPECT_EQ(surface.textures()->planes[1], nullptr);
}

TEST(SurfaceGL, RefusesWhatTheHardwareCannotServe) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    // Puts the limit below the 4096 asked for, so the refusal doesn't depend on the machine's real
    // limit.
    gl.context().limitTextureSize(2048);
    SurfaceOpenGL big(&gl.context());
    EXPECT_FALSE(big.CreateSurface({kSurfaceFormatRGBA, 4096, 4096}));
    EXPECT_TRUE(test_log::contains("Texture size is over hw limit"));

    gl.context().withoutMultitexture();
    SurfaceOpenGL video(&gl.context());
    EXPECT_FALSE(video.CreateSurface({kSurfaceFormatYUV420Planar, 16, 16}));
    EXPECT_TRUE(test_log::contains("Multitexturing is required for such format: 5"));
    // Formats 1 to 3 must still be created, which shows that the refusal concerns the
    // multi-texture formats and not every surface on this context.
    for (std::int32_t format : {1, 2, 3}) {
        SurfaceOpenGL plain(&gl.context());
        EXPECT_TRUE(plain.CreateSurface({format, 16, 16})) << format;
    }
}

// A 4 x 4 image of one YUV colour in each of the three YUV formats.
void fillYuv(PlaneImage& image, std::int32_t format, std::uint8_t y, std::uint8_t u,
             std::uint8_t v) {
    image.initPlanes(format, 4, 4, PlaneImage::kAllocateZeroed);
    // Repeats the unit over the whole plane, padding included. The plane's byte size must be a
    // multiple of the unit's length, because the inner loop writes a full unit without checking
    // the end.
    auto fill = [](Plane& plane, std::initializer_list<std::uint8_t> unit) {
        for (std::size_t i = 0; i < plane.byteSize(); i += unit.size()) {
            std::size_t k = 0;
            for (std::uint8_t byte : unit)
                plane.data[i + k++] = byte;
        }
    };
    switch (format) {
        case kSurfaceFormatYUV420SemiPlanar:
            fill(image.planes[0], {y});
            // Both chroma values share one plane, interleaved as u, v.
            fill(image.planes[1], {u, v});
            break;
        case kSurfaceFormatYUV420Planar:
            fill(image.planes[0], {y});
            fill(image.planes[1], {u});
            fill(image.planes[2], {v});
            break;
        default:
            // Packed pixels: two neighbours share one u and one v, each with its own y, in the
            // order u, y, v, y.
            fill(image.planes[0], {u, y, v, y});
            break;
    }
}

TEST(SurfaceGL, YuvProgramsTurnVideoBlackAndWhiteIntoRgb) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    // 16/255 = 0.0627 and 235/255 = 0.9216; chroma 128/255 is the neutral 0.5.
    struct Case {
        std::uint8_t y;
        Pixel expected;
    };
    // These are the three YUV formats. Neutral chroma leaves only the luma scaling to check: video
    // range maps (y - 16) * 255 / 219, so 16 gives 0 and 235 gives 255.
    for (std::int32_t format : {4, 5, 6}) {
        for (const Case& c : {Case{16, kBlack}, Case{235, kWhite}}) {
            SurfaceOpenGL surface(&gl.context());
            ASSERT_TRUE(surface.CreateSurface({format, 4, 4}));
            ASSERT_NE(surface.textures()->program, nullptr);
            // Checked before drawing, so a shader that failed to build is reported as such and not
            // as a wrong colour.
            ASSERT_TRUE(surface.textures()->program->isUsable()) << format;
            PlaneImage image;
            fillYuv(image, format, c.y, 128, 128);
            surface.upload(image, 0, 0);
            const Pixel got = drawAndSample(gl, surface, 4, 4);
            EXPECT_TRUE(near(got, c.expected, 3))
                << "format " << format << " y " << int(c.y) << ": " << describe(got);
        }
    }
}

TEST(SurfaceGL, APlainSurfaceAfterAYuvOneDrawsWithoutTheProgram) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    SurfaceOpenGL video(&gl.context());
    ASSERT_TRUE(video.CreateSurface({kSurfaceFormatYUV420Planar, 4, 4}));
    PlaneImage image;
    fillYuv(image, kSurfaceFormatYUV420Planar, 235, 128, 128);
    video.upload(image, 0, 0);
    auto red = gl.solidSurface(0xFF0000FF);

    gl.context().Clear();
    // Both surfaces are drawn before a single flush, so the switch away from the YUV program has
    // to happen between two draws of the same frame.
    video.draw(0, 0, 20, 20, Rect{0, 0, 4, 4}, 0);
    red->draw(30, 0, 20, 20, Rect{0, 0, 2, 2}, 0);
    gl.context().flush();
    EXPECT_TRUE(near(gl.pixel(10, 10), kWhite));
    // (40, 10) is the centre of the red square, which spans 30 to 50 across and 0 to 20 down.
    EXPECT_TRUE(near(gl.pixel(40, 10), {255, 0, 0, 255})) << describe(gl.pixel(40, 10));
    // The next frame starts black again, not through the program.
    gl.context().Clear();
    gl.context().flush();
    // This pixel was white video in the frame before, so black proves that the clear took effect.
    EXPECT_TRUE(near(gl.pixel(10, 10), kBlack)) << describe(gl.pixel(10, 10));
}

TEST(SurfaceGL, StreamsThroughPixelBuffers) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    SurfaceOpenGL surface(&gl.context());
    ASSERT_TRUE(surface.CreateSurface({kSurfaceFormatRGBA, 4, 4}));
    PlaneImage image;
    // Gives the planes memory to write into directly, in place of a separate image passed to
    // upload().
    surface.lockPlanes(image);
    ASSERT_NE(image.planes[0].data, nullptr);
    for (int i = 0; i < 16; ++i) {
        // Blue is not symmetric in red and blue, so a swapped channel order would show up as red.
        const std::uint8_t rgba[4] = {0, 0, 255, 255};
        for (int c = 0; c < 4; ++c)
            image.planes[0].data[i * 4 + c] = rgba[c];
    }
    // The filled region is stated before unlocking: here the whole 4 x 4 plane.
    image.planes[0].regionWidth = 4;
    image.planes[0].regionHeight = 4;
    surface.unlockPlanes(image);
    // After unlocking the memory is no longer the caller's to write, and the cleared pointer shows
    // it.
    EXPECT_EQ(image.planes[0].data, nullptr);
    const Pixel got = drawAndSample(gl, surface, 4, 4);
    EXPECT_TRUE(near(got, {0, 0, 255, 255})) << describe(got);
}

// One encoded image with the surface format it should decode to and the colour it should draw.
struct PngCase {
    const char* name;
    PngRecipe recipe;
    std::int32_t format;
    Pixel drawn;  // drawn in white over black
};

TEST(LoadMemory, DecodesEveryColourTypeAndDepth) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    // Plain grey images are expected in format 1, the others in format 2. The packed rows work out
    // like this: 0x55 at 2 bits is 01 four times, so each pixel takes palette entry 1, yellow;
    // 0xFF at 1 bit is eight white pixels; 0x8000 at 16 bits keeps its high byte, 128. In the
    // palette case with transparency, entry 1 is opaque blue, while entry 0 is transparent and not
    // used by the row.
    const PngCase cases[] = {
        {"rgba8",
         {PNG_COLOR_TYPE_RGB_ALPHA,
          8,
          4,
          4,
          {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255},
          {},
          {}},
         2,
         {255, 0, 0, 255}},
        {"rgb8",
         {PNG_COLOR_TYPE_RGB, 8, 2, 2, {0, 255, 0, 0, 255, 0}, {}, {}},
         2,
         {0, 255, 0, 255}},
        {"palette8+trns",
         {PNG_COLOR_TYPE_PALETTE, 8, 2, 2, {1, 1}, {255, 0, 0, 0, 0, 255}, {0, 255}},
         2,
         {0, 0, 255, 255}},
        {"palette2",
         {PNG_COLOR_TYPE_PALETTE, 2, 4, 4, {0x55}, {0, 0, 0, 255, 255, 0}, {}},
         2,
         {255, 255, 0, 255}},
        {"grey8", {PNG_COLOR_TYPE_GRAY, 8, 2, 2, {200, 200}, {}, {}}, 1, {200, 200, 200, 255}},
        {"grey1", {PNG_COLOR_TYPE_GRAY, 1, 8, 2, {0xFF}, {}, {}}, 1, {255, 255, 255, 255}},
        {"grey16",
         {PNG_COLOR_TYPE_GRAY, 16, 2, 2, {0x80, 0x00, 0x80, 0x00}, {}, {}},
         1,
         {128, 128, 128, 255}},
        {"greyalpha8",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, 2, {100, 255, 100, 255}, {}, {}},
         2,
         {100, 100, 100, 255}},
        {"rgba16",
         {PNG_COLOR_TYPE_RGB_ALPHA, 16, 1, 1, {255, 255, 0, 0, 255, 255, 255, 255}, {}, {}},
         2,
         {255, 0, 255, 255}},
    };
    for (const PngCase& c : cases) {
        const auto bytes = encodePng(c.recipe);
        // encodePng answers a failure with an empty vector, so this keeps a bad recipe from
        // looking like a decoder fault.
        ASSERT_FALSE(bytes.empty()) << c.name;
        std::unique_ptr<AbstractSurface> surface(
            loadMemory(&gl.context(), bytes.data(), bytes.size()));
        ASSERT_NE(surface, nullptr) << c.name;
        // The cast relies on the context being an OpenGL one, whose surfaces are SurfaceOpenGL.
        const auto* textures = static_cast<SurfaceOpenGL&>(*surface).textures();
        EXPECT_EQ(textures->format, c.format) << c.name;
        EXPECT_EQ(textures->width, c.recipe.width) << c.name;
        const Pixel got = drawAndSample(gl, *surface, c.recipe.width, c.recipe.height);
        EXPECT_TRUE(near(got, c.drawn, 3)) << c.name << ": " << describe(got);
    }
}

TEST(LoadMemory, LargeRgbaImageBecomesAFullSizeSurface) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    PngRecipe recipe{PNG_COLOR_TYPE_RGB_ALPHA, 8, 512, 512, {}, {}, {}};
    for (int x = 0; x < 512; ++x) {
        // A red ramp across the width: column 256 holds 128 and column 511 holds 255, so a pixel's
        // red tells which column it came from.
        const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(x / 2), 0, 0, 255};
        recipe.row.insert(recipe.row.end(), pixel, pixel + 4);
    }
    const auto bytes = encodePng(recipe);
    std::unique_ptr<AbstractSurface> surface(loadMemory(&gl.context(), bytes.data(), bytes.size()));
    ASSERT_NE(surface, nullptr);
    const auto* textures = static_cast<SurfaceOpenGL&>(*surface).textures();
    EXPECT_EQ(textures->width, 512);
    EXPECT_EQ(textures->height, 512);
    // Only the right half: reds from 128 up.
    gl.context().Clear();
    // 256 source columns over 100 pixels is 2.56 columns each. Pixel 2 samples near column 262,
    // red 131, and pixel 97 near column 505, red 252. Were the source rectangle ignored, pixel 2
    // would be almost black.
    surface->draw(0, 0, 100, 100, Rect{256, 0, 256, 512}, 0);
    gl.context().flush();
    EXPECT_GE(gl.pixel(2, 50)[0], 126);
    EXPECT_GE(gl.pixel(97, 50)[0], 250);
}

TEST(LoadMemory, RefusesShortForeignAndBrokenData) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    const auto good = encodePng({PNG_COLOR_TYPE_RGB, 8, 2, 2, {1, 2, 3, 4, 5, 6}, {}, {}});
    // The log gathers lines from the whole test process, so it is compared with its state here and
    // not with an empty text.
    const std::string logBefore = test_log::text();

    // Seven bytes are one short of the PNG signature.
    EXPECT_EQ(loadMemory(&gl.context(), good.data(), 7), nullptr);
    std::vector<std::uint8_t> foreign(good.size(), 'x');
    EXPECT_EQ(loadMemory(&gl.context(), foreign.data(), foreign.size()), nullptr);
    EXPECT_EQ(loadMemory(&gl.context(), good.data(), good.size() / 2), nullptr);
    // The signature alone is complete, but no chunk follows it.
    EXPECT_EQ(loadMemory(&gl.context(), good.data(), 8), nullptr);
    std::vector<std::uint8_t> corrupt = good;
    // The signature and the IHDR chunk fill the first 33 bytes, so the damage starts inside the
    // next chunk's header and stops before the closing 12-byte IEND chunk. XOR with a nonzero
    // value changes every byte it touches.
    for (std::size_t i = 40; i < corrupt.size() - 12; ++i)
        corrupt[i] ^= 0x5A;
    EXPECT_EQ(loadMemory(&gl.context(), corrupt.data(), corrupt.size()), nullptr);
    // None of these is a colour-type problem: nothing is logged.
    EXPECT_EQ(test_log::text(), logBefore);

    // The untouched bytes still load, so the refusals above came from the damage, and the failed
    // attempts left the context usable.
    std::unique_ptr<AbstractSurface> surface(loadMemory(&gl.context(), good.data(), good.size()));
    EXPECT_NE(surface, nullptr);
}

}  // namespace
