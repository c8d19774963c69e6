// Quad batching of the graphics context, read back from a fake vertex buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>

#include "graphics/tex_coords.h"
#include "tests/graphics/fake_graphics.h"

namespace {

// Origin, then extent: u and v start at 0, du and dv span 1.
const TexRect kWholeTexture{0, 0, 1, 1};

TEST(Batching, OneSurfaceShareOneBatchUntilTheArraysAreFull) {
    fake::Context context;
    fake::Surface surface(&context);
    for (int i = 0; i < 1025; ++i) {
        context.drawQuad(&surface, 0, 0, 1, 1, kWholeTexture, 0xFFFFFFFF, 0);
    }
    // The 1025th quad flushed the first 1024.
    ASSERT_EQ(context.draws.size(), 1u);
    EXPECT_EQ(context.draws[0].indexCount, 6 * 1024);
    // The flush came before the 1025th quad was stored, so its four vertices are alone in the
    // batch.
    EXPECT_EQ(context.batchedVertexCount(), 4);
    context.flush();
    ASSERT_EQ(context.draws.size(), 2u);
    EXPECT_EQ(context.draws[1].indexCount, 6);
    // After a flush the arrays fill from the start again, hence index 0 and not 6144.
    EXPECT_EQ(context.draws[1].firstIndex, 0);
}

TEST(Batching, AlternatingSurfacesMakeOneBatchPerQuad) {
    fake::Context context;
    fake::Surface first(&context);
    fake::Surface second(&context);
    for (int i = 0; i < 6; ++i) {
        // Even quads use the first surface and odd ones the second, so the surface changes at each
        // step and no quad can join the batch before it.
        context.drawQuad(i % 2 ? &second : &first, 0, 0, 1, 1, kWholeTexture, 0xFFFFFFFF, 0);
    }
    // The loop ended on the second surface, so this quad opens a seventh batch; the next one has
    // the same surface and joins it.
    context.drawQuad(&first, 0, 0, 1, 1, kWholeTexture, 0xFFFFFFFF, 0);
    context.drawQuad(&first, 0, 0, 1, 1, kWholeTexture, 0xFFFFFFFF, 0);
    ASSERT_EQ(context.batches().size(), 7u);
    EXPECT_EQ(context.batches().back().vertexCount, 8);
    // Six batches of one quad come before, 6 x 4 = 24 vertices.
    EXPECT_EQ(context.batches().back().firstVertex, 24);
    context.flush();
    ASSERT_EQ(context.draws.size(), 7u);
    // Indices count from each batch's first vertex.
    const auto& indices = context.buffer->indices;
    // Two triangles a quad, 0 1 3 and 1 2 3; the second quad adds 4. The batch starts at index 36,
    // after six quads of 6 indices.
    const std::uint16_t lastBatch[12] = {0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(indices[36 + i], lastBatch[i]) << i;
    // Each change of surface binds the next one and releases the one before.
    EXPECT_EQ(first.binds, 4);
    EXPECT_EQ(second.binds, 3);
    // The seventh release is that of the last batch, which no change of surface follows.
    EXPECT_EQ(first.releases + second.releases, 7);
    EXPECT_TRUE(context.batches().empty());
}

TEST(Batching, QuadCornersColourAndScale) {
    fake::Context context;
    fake::Surface surface(&context);
    context.setScale(1.5f);
    // The colour holds alpha in its top byte, then blue, green and red: 0x80FF0001 is alpha 0x80,
    // blue 0xFF, green 0, red 1.
    context.drawQuad(&surface, 10, 20, 30, 40, TexRect{0.25f, 0.5f, 0.25f, 0.5f}, 0x80FF0001, 0);
    // No flush is needed: the quad's corners are in the fake buffer's arrays as soon as it is
    // batched.
    const auto& v = context.buffer->vertices;
    // Clockwise from the top left. The scale applies to position and size, so x runs from 10 x 1.5
    // = 15 to (10 + 30) x 1.5 = 60; texture coordinates stay unscaled.
    const float expected[4][4] = {
        {15, 30, 0.25f, 0.5f}, {60, 30, 0.5f, 0.5f}, {60, 90, 0.5f, 1}, {15, 90, 0.25f, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]);
        EXPECT_EQ(v[i].z, 0);
        EXPECT_EQ(v[i].r, 0x01);
        EXPECT_EQ(v[i].g, 0x00);
        EXPECT_EQ(v[i].b, 0xFF);
        EXPECT_EQ(v[i].a, 0x80);
    }
}

TEST(Batching, QuarterTurnRotatesClockwiseOnScreen) {
    fake::Context context;
    fake::Surface surface(&context);
    // 40 x 10 around the centre (50, 50): the top-left corner goes to the top right.
    context.drawQuad(&surface, 30, 45, 40, 10, kWholeTexture, 0xFFFFFFFF,
                     static_cast<float>(M_PI / 2));
    const auto& v = context.buffer->vertices;
    // The vertex order stays that of the unturned quad. With y pointing down, an offset (x, y)
    // from the centre becomes (-y, x): the top left (-20, -5) turns into (5, -20), which is (55,
    // 30).
    const float expected[4][2] = {{55, 30}, {55, 70}, {45, 70}, {45, 30}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-4) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-4) << i;
    }
}

TEST(Batching, OnlyTheOwnerThreadDraws) {
    fake::Context context;
    fake::Surface surface(&context);
    std::string drawError;
    std::string flushError;
    std::thread other([&] {
        // Each call has its own try block, so the flush is reached after the draw throws. An
        // exception that left the thread's function would end the process.
        try {
            context.drawQuad(&surface, 0, 0, 1, 1, kWholeTexture, 0xFFFFFFFF, 0);
        } catch (const std::runtime_error& error) {
            drawError = error.what();
        }
        try {
            context.flush();
        } catch (const std::runtime_error& error) {
            flushError = error.what();
        }
    });
    other.join();
    EXPECT_EQ(drawError, "only main thread!");
    EXPECT_EQ(flushError, "only main thread!");

    // The thread that takes ownership may draw; the former owner may not.
    std::thread renderer([&] {
        context.setOwnerThread();
        context.drawQuad(&surface, 0, 0, 1, 1, kWholeTexture, 0xFFFFFFFF, 0);
    });
    renderer.join();
    EXPECT_THROW(context.drawQuad(&surface, 0, 0, 1, 1, kWholeTexture, 0xFFFFFFFF, 0),
                 std::runtime_error);
}

TEST(TexCoords, SurfacePixelsToTextureSpace) {
    // Plain division by the texture size, without a half-texel shift: 137 / 512 = 0.267578 and 4 /
    // 512 = 0.0078125.
    const TexRect t = texCoordsFor(Rect{137, 7, 4, 4}, 512, 512);
    EXPECT_NEAR(t.u, 0.267578, 1e-6);
    EXPECT_NEAR(t.v, 0.013672, 1e-6);
    EXPECT_FLOAT_EQ(t.du, 0.0078125f);
    EXPECT_FLOAT_EQ(t.dv, 0.0078125f);
}

TEST(PlaneImage, LayoutsOfTheFormats) {
    PlaneImage image;
    // One byte per pixel gives 8 x 4 = 32 in the first plane; the other two halve both directions,
    // 4 x 2 = 8, yet their region width stays 8.
    image.initPlanes(kSurfaceFormatYUV420Planar, 8, 4, PlaneImage::kAllocateZeroed);
    EXPECT_EQ(image.planes[0].byteSize(), 32u);
    EXPECT_EQ(image.planes[1].byteSize(), 8u);
    EXPECT_EQ(image.planes[2].byteSize(), 8u);
    EXPECT_EQ(image.planes[2].regionWidth, 8);
    // Reuses the image on purpose: the packed format takes one plane of 8 x 4 x 2 = 64 bytes, and
    // what the planar layout left in the others must be gone.
    image.initPlanes(kSurfaceFormatYUV422Packed, 8, 4, PlaneImage::kLayoutOnly);
    EXPECT_EQ(image.planes[0].byteSize(), 64u);
    EXPECT_EQ(image.planes[0].data, nullptr);
    EXPECT_EQ(image.planes[1].bytesPerUnit, 0);
    try {
        image.initPlanes(kSurfaceFormatNone, 8, 4, PlaneImage::kAllocate);
        FAIL() << "format 0 was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "error");
    }
}

}  // namespace
