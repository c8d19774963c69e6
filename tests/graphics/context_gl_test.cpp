// The OpenGL context on a real window: frame start, quads, rotation and batching, read back
// with glReadPixels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "gl_test_window.h"

namespace {

const Pixel kBlack{0, 0, 0, 255};
// Read back as red, green, blue, alpha. The 32-bit colours given to surfaces and the context hold
// red in the lowest byte, so 0xFF0000FF is this red.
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
    // The surface is white, so the red on screen can only come from the context's colour.
    gl.context().setColor(0xFF0000FF);
    white->draw(10, 20, 30, 40, kSource, 0);
    gl.context().flush();
    // The quad covers x 10 to 40 and y 20 to 60. The probes stand a pixel or two to either side of
    // its edges, so a shifted or wrongly sized quad shows.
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
    // Lies inside only if both position and size are scaled: unscaled, the quad would end at 40.
    EXPECT_TRUE(pixelIs(gl.pixel(58, 58), {255, 255, 255, 255}));
    EXPECT_TRUE(pixelIs(gl.pixel(62, 58), kBlack));
}

TEST(ContextGL, EveryFrameStartsBlackWithOneFullClearPerSize) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    auto white = gl.solidSurface(0xFFFFFFFF);
    ASSERT_TRUE(gl.context().Clear());
    // Fills the frame with white, so that anything the next frame fails to cover stays visible.
    white->draw(0, 0, 160, 160, kSource, 0);
    gl.context().flush();
    EXPECT_EQ(gl.context().fullClearCount(), 1);
    EXPECT_TRUE(pixelIs(gl.pixel(80, 80), {255, 255, 255, 255}));
    ASSERT_TRUE(gl.context().Clear());
    gl.context().flush();
    // Still one: the size has not changed since the first frame.
    EXPECT_EQ(gl.context().fullClearCount(), 1);
    // The black quad covers the whole frame without a clear.
    EXPECT_TRUE(pixelIs(gl.pixel(0, 0), kBlack));
    EXPECT_TRUE(pixelIs(gl.pixel(159, 159), kBlack));
    EXPECT_TRUE(pixelIs(gl.pixel(80, 80), kBlack));

    // The window system may apply the new size later, so the loop handles events until it is
    // reported, giving up after 200 waits of at most 10 ms, about two seconds.
    glfwSetWindowSize(gl.window(), 120, 100);
    int width = 0;
    int height = 0;
    for (int i = 0; i < 200 && (width != 120 || height != 100); ++i) {
        glfwWaitEventsTimeout(0.01);
        glfwGetWindowSize(gl.window(), &width, &height);
    }
    ASSERT_EQ(width, 120);
    // The first of these two frames meets the new size and clears fully, which raises the count
    // from 1 to 2. The second has the same size and must not raise it again.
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
    // Two texels of different colours make the direction of the turn visible; a solid surface
    // would look the same turned either way.
    surface->CreateSurface({kSurfaceFormatRGBA, 2, 1});
    std::uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    PlaneImage image;
    image.initPlanes(kSurfaceFormatRGBA, 2, 1, PlaneImage::kLayoutOnly);
    image.planes[0].setPixels(2, 1, texels);
    surface->upload(image, 0, 0);

    ASSERT_TRUE(gl.context().Clear());
    // The quad turns about its centre, (80, 80), so its half extents of 40 and 10 change places.
    surface->draw(40, 70, 80, 20, Rect{0, 0, 2, 1}, static_cast<float>(M_PI / 2));
    gl.context().flush();
    // Now x 70..90, y 40..120.
    EXPECT_TRUE(pixelIs(gl.pixel(80, 45), kRed));
    EXPECT_TRUE(pixelIs(gl.pixel(80, 115), kGreen));
    // Inside the quad as it lay before the turn, so black here shows that no unturned copy was
    // drawn.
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
        // Integer arithmetic picks the column and row: 1024 % 40 = 24 and 1024 / 40 = 25, times 4
        // gives (96, 100). Quads 3 wide at steps of 4 leave a gap of one pixel.
        white->draw(static_cast<float>(i % 40 * 4), static_cast<float>(i / 40 * 4), 3, 3, kSource,
                    0);
    }
    // The quad that no longer fitted forced the first 1024 out before the flush was called.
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
    // The loop ended on green, so this quad opens the eleventh batch and the next red one shares
    // it.
    red->draw(0, 20, 10, 10, kSource, 0);
    red->draw(10, 20, 10, 10, kSource, 0);
    gl.context().flush();
    EXPECT_EQ(gl.context().draws, 11);
    for (int i = 0; i < 10; ++i) {
        // Probes the middle of each quad: the batches must keep their own surface and place
        // although they are flushed together.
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
    // The logical size is the window's divided by the scale: 160 / 1.25 = 128.
    gl.context().setScale(1.25f);
    std::int32_t width = 0;
    std::int32_t height = 0;
    gl.context().getLogicalSize(width, height);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
    gl.context().setCursor(7);  // anything unknown is the arrow
    gl.context().setCursor(1);
}

// Frames after the first draw again only where their quads changed. Each is drawn so, then
// drawn whole once more: the two must match to the pixel.
TEST(ContextGL, PartialFramesMatchWholeOnes) {
    GLTestWindow gl;
    ASSERT_TRUE(gl.ok());
    auto red = gl.solidSurface(0xFF0000FF);
    auto green = gl.solidSurface(0xFF00FF00);
    auto veil = gl.solidSurface(0x80FFFFFF);  // half-transparent white over what lies below
    struct Step {
        const char* name;
        float redX;
        // Turns the green quad only. At 0.6 radians its half height grows from 10 to 20 sin 0.6 +
        // 10 cos 0.6, about 19.5, so the area to redraw must follow the turned corners and not the
        // upright box.
        float angle;
        bool veiled;
        bool recolour;  // the red surface's pixels change to blue before the frame
    };
    // The order matters: each step is judged by how it differs from the one before. The fourth
    // repeats the third exactly, and the seventh keeps the sixth's quads and changes only the
    // pixels.
    const Step steps[] = {
        {"first", 10, 0, false, false},
        {"moved", 40, 0, false, false},
        {"turned past its square", 40, 0.6f, false, false},
        {"unchanged", 40, 0.6f, false, false},
        {"veil added", 40, 0.6f, true, false},
        {"under the veil", 70, 0.9f, true, false},
        {"new pixels, same quads", 70, 0.9f, true, true},
        {"veil gone", 70, 0.9f, false, false},
    };
    const auto drawFrame = [&](const Step& step) {
        gl.context().Clear();
        red->draw(step.redX, 10, 20, 20, kSource, 0);
        green->draw(60, 60, 40, 20, kSource, step.angle);
        // The veil covers x 50 to 110 and y 20 to 80, over parts of both quads. Being half
        // transparent, it would come out too bright if it were blended again onto pixels that had
        // not been redrawn from below.
        if (step.veiled)
            veil->draw(50, 20, 60, 60, kSource, 0);
        gl.context().flush();
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.recolour) {
            PlaneImage blue;
            blue.initPlanes(kSurfaceFormatRGBA, 2, 2, PlaneImage::kAllocateZeroed);
            // The image starts zeroed, so setting the third and fourth byte of each texel gives
            // opaque blue.
            for (int texel = 0; texel < 4; ++texel) {
                blue.planes[0].data[texel * 4 + 2] = 255;
                blue.planes[0].data[texel * 4 + 3] = 255;
            }
            red->upload(blue, 0, 0);
        }
        drawFrame(step);
        // Copied before the whole redraw, which is a frame of its own and would replace the list.
        const std::vector<Rect> redrawn = gl.context().lastRedrawn();
        const std::vector<std::uint8_t> partial = gl.pixels();
        // Makes the next frame ignore what is already on screen, giving the reference picture. It
        // also leaves a complete frame with the same quads for the next step to start from.
        gl.context().redrawWhole();
        drawFrame(step);
        EXPECT_TRUE(partial == gl.pixels()) << step.name;
        if (i == 0) {
            EXPECT_EQ(redrawn.size(), 1u);
        } else if (i == 3) {
            // Same quads, same pixels: nothing may be redrawn.
            EXPECT_TRUE(redrawn.empty());
        } else {
            std::int64_t area = 0;
            for (const Rect& r : redrawn)
                area += static_cast<std::int64_t>(r.w) * r.h;
            EXPECT_GT(area, 0) << step.name;
            // Half the frame is 12800 pixels. Without this bound, a context that redrew everything
            // each time would pass the comparison too.
            EXPECT_LT(area, 160 * 160 / 2) << step.name;
        }
    }
}

}  // namespace
