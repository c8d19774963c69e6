// The OpenGL context on a real window: frame start, quads, rotation and batching, read back
// with glReadPixels.

#include <gtest/gtest.h>

#include <cmath>

#include "gl_test_window.h"

namespace {

const Pixel kBlack{0, 0, 0, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Rect kSource{0, 0, 2, 2};

::testing::AssertionResult pixelIs(const Pixel& actual, const Pixel& expected) {
    if (near(actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << actual[0] << "," << actual[1] << "," << actual[2] << " expected "
           << expected[0] << "," << expected[1] << "," << expected[2];
}

TEST(ContextGL, SolidQuadInTheContextColour) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    auto white = gl.solidSurface(0xFFFFFFFF);
    ASSERT_TRUE(gl.context().Clear());
    gl.context().setColor(0xFF0000FF);
    white->draw(10, 20, 30, 40, kSource, 0);
    gl.context().flush();
    EXPECT_TRUE(pixelIs(gl.pixel(11, 21), kRed));
    EXPECT_TRUE(pixelIs(gl.pixel(38, 58), kRed));
    EXPECT_TRUE(pixelIs(gl.pixel(9, 21), kBlack));
    EXPECT_TRUE(pixelIs(gl.pixel(41, 21), kBlack));
    EXPECT_TRUE(pixelIs(gl.pixel(11, 61), kBlack));
}

TEST(ContextGL, ScaleMultipliesLogicalPixels) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    auto white = gl.solidSurface(0xFFFFFFFF);
    gl.context().setScale(1.5f);
    ASSERT_TRUE(gl.context().Clear());
    white->draw(20, 20, 20, 20, kSource, 0);  // device 30..60
    gl.context().flush();
    EXPECT_TRUE(pixelIs(gl.pixel(31, 31), {255, 255, 255, 255}));
    EXPECT_TRUE(pixelIs(gl.pixel(58, 58), {255, 255, 255, 255}));
    EXPECT_TRUE(pixelIs(gl.pixel(62, 58), kBlack));
}

TEST(ContextGL, EveryFrameStartsBlackWithOneFullClearPerSize) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    ASSERT_TRUE(gl.context().Clear());
    EXPECT_EQ(gl.context().fullClearCount(), 1);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(gl.context().Clear());
    EXPECT_EQ(gl.context().fullClearCount(), 1);
    // The black quad covers the whole frame without a clear.
    EXPECT_TRUE(pixelIs(gl.pixel(0, 0), kBlack));
    EXPECT_TRUE(pixelIs(gl.pixel(159, 159), kBlack));
    EXPECT_TRUE(pixelIs(gl.pixel(80, 80), kBlack));

    glfwSetWindowSize(gl.window(), 120, 100);
    int width = 0;
    int height = 0;
    for (int i = 0; i < 200 && (width != 120 || height != 100); ++i) {
        glfwWaitEventsTimeout(0.01);
        glfwGetWindowSize(gl.window(), &width, &height);
    }
    ASSERT_EQ(width, 120);
    ASSERT_TRUE(gl.context().Clear());
    ASSERT_TRUE(gl.context().Clear());
    EXPECT_EQ(gl.context().fullClearCount(), 2);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 120);
    EXPECT_EQ(viewport[3], 100);
}

TEST(ContextGL, QuarterTurnStandsAWideQuadUpright) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    // Left texel red, right texel green: after a clockwise quarter turn red is on top.
    std::unique_ptr<AbstractSurface> surface(gl.context().createSurface());
    surface->CreateSurface({kSurfaceFormatRGBA, 2, 1});
    std::uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    PlaneImage image;
    image.initPlanes(kSurfaceFormatRGBA, 2, 1, PlaneImage::kLayoutOnly);
    image.planes[0].setPixels(2, 1, texels);
    surface->upload(image, 0, 0);

    ASSERT_TRUE(gl.context().Clear());
    surface->draw(40, 70, 80, 20, Rect{0, 0, 2, 1}, static_cast<float>(M_PI / 2));
    gl.context().flush();
    // Now x 70..90, y 40..120.
    EXPECT_TRUE(pixelIs(gl.pixel(80, 45), kRed));
    EXPECT_TRUE(pixelIs(gl.pixel(80, 115), kGreen));
    EXPECT_TRUE(pixelIs(gl.pixel(45, 80), kBlack));
    EXPECT_TRUE(pixelIs(gl.pixel(67, 80), kBlack));
}

TEST(ContextGL, FullBatchIsDrawnEarly) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    auto white = gl.solidSurface(0xFFFFFFFF);
    ASSERT_TRUE(gl.context().Clear());
    // 40 quads a row, 4 pixels apart: quad 1024 is at (96, 100).
    for (int i = 0; i < 1025; ++i) {
        white->draw(static_cast<float>(i % 40 * 4), static_cast<float>(i / 40 * 4), 3, 3, kSource,
                    0);
    }
    EXPECT_EQ(gl.context().draws, 1);
    gl.context().flush();
    EXPECT_EQ(gl.context().draws, 2);
    EXPECT_TRUE(pixelIs(gl.pixel(1, 1), {255, 255, 255, 255}));
    EXPECT_TRUE(pixelIs(gl.pixel(97, 101), {255, 255, 255, 255}));
    EXPECT_TRUE(pixelIs(gl.pixel(101, 101), kBlack));  // no quad 1025
}

TEST(ContextGL, AlternatingSurfacesDrawOneBatchEach) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    auto red = gl.solidSurface(0xFF0000FF);
    auto green = gl.solidSurface(0xFF00FF00);
    ASSERT_TRUE(gl.context().Clear());
    for (int i = 0; i < 10; ++i) {
        (i % 2 ? green : red)->draw(static_cast<float>(i * 10), 0, 10, 10, kSource, 0);
    }
    red->draw(0, 20, 10, 10, kSource, 0);
    red->draw(10, 20, 10, 10, kSource, 0);
    gl.context().flush();
    EXPECT_EQ(gl.context().draws, 11);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(pixelIs(gl.pixel(i * 10 + 5, 5), i % 2 ? kGreen : kRed)) << i;
    }
    EXPECT_TRUE(pixelIs(gl.pixel(15, 25), kRed));
}

TEST(ContextGL, WindowRectAndLogicalSize) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    WindowRect rect;
    gl.context().getWindowRect(rect);
    EXPECT_EQ(rect.width, 160);
    EXPECT_EQ(rect.height, 160);
    gl.context().setScale(1.25f);
    std::int32_t width = 0;
    std::int32_t height = 0;
    gl.context().getLogicalSize(width, height);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
    gl.context().setCursor(7);  // anything unknown is the arrow
    gl.context().setCursor(1);
}

}  // namespace
