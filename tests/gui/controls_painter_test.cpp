// The painter's geometry, read from the batched quads: the solid patch, outline bars and the
// nine slices of the skins with their atlas sources.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "gui/player_gui.h"
#include "tests/graphics/fake_graphics.h"

using ::testing::ElementsAreArray;

namespace {

// One batched quad: where it goes and which atlas pixels it shows.
struct Quad {
    // Window pixels for dest, atlas pixels for source.
    Rect dest;
    Rect source;
    // Lets the gMock matchers compare quads field by field.
    bool operator==(const Quad& o) const {
        return dest.x == o.dest.x && dest.y == o.dest.y && dest.w == o.dest.w &&
               dest.h == o.dest.h && source.x == o.source.x && source.y == o.source.y &&
               source.w == o.source.w && source.h == o.source.h;
    }
};

// GoogleTest prints quads with this when a comparison fails; without it the message would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Quad& q) {
    return out << "{" << q.dest.x << "," << q.dest.y << "," << q.dest.w << "," << q.dest.h << " <- "
               << q.source.x << "," << q.source.y << "," << q.source.w << "," << q.source.h << "}";
}

class Painter : public ::testing::Test {
protected:
    void SetUp() override {
        context.setOwnerThread();
        // A failed assertion in SetUp keeps the test body from running, so a missing atlas shows
        // up as itself and not as wrong geometry.
        ASSERT_NE(gui.getSurface("controls"), nullptr);
    }

    // Rebuilds rectangles from the batch, four vertices to a quad. The first and third are
    // opposite corners, so their difference is the size. Texture coordinates are fractions of a
    // 512 pixel atlas: u = 27/512 reads back as 27. Rounding removes the float error left by that
    // division.
    std::vector<Quad> quads() const {
        std::vector<Quad> out;
        const auto& v = context.buffer->vertices;
        auto round = [](float value) { return static_cast<std::int32_t>(std::lround(value)); };
        // Bounded by the batched count, since the vector itself may be larger than what is in use.
        for (std::int32_t i = 0; i < context.batchedVertexCount(); i += 4) {
            const BatchVertex& a = v[static_cast<std::size_t>(i)];
            const BatchVertex& c = v[static_cast<std::size_t>(i + 2)];
            out.push_back({{round(a.x), round(a.y), round(c.x - a.x), round(c.y - a.y)},
                           {round(a.u * 512), round(a.v * 512), round((c.u - a.u) * 512),
                            round((c.v - a.v) * 512)}});
        }
        return out;
    }

    fake::Context context;
    PlayerGUI gui{context};
    ControlsPainter& painter = gui.painter();
};

TEST_F(Painter, FillAndFocusMarkerStretchTheSolidPatch) {
    painter.drawFocusMarker({10, 20, 30, 40});
    EXPECT_THAT(quads(), ElementsAreArray({Quad{{10, 20, 30, 40}, {137, 7, 4, 4}}}));
    // The colour stays set on the context after the marker is drawn, which is how it can be read
    // here.
    EXPECT_EQ(context.getColor(), 0x60FFFFFFu);
}

TEST_F(Painter, OutlineBars) {
    const Rect patch{137, 7, 4, 4};
    // The rectangle ends at x = 110 and y = 70, where the right and bottom bars begin. The right
    // bar is 50 + 2 = 52 high to fill the corner below it.
    painter.drawOutline({10, 20, 100, 50}, 2, 0);
    // Top and left inside, bottom and right just outside; the right bar covers the corner.
    EXPECT_THAT(quads(),
                ElementsAreArray({Quad{{10, 20, 100, 2}, patch}, Quad{{10, 70, 100, 2}, patch},
                                  Quad{{10, 20, 2, 50}, patch}, Quad{{110, 20, 2, 52}, patch}}));
}

TEST_F(Painter, OutlineWithAGap) {
    const Rect patch{137, 7, 4, 4};
    // The gap widens the rectangle by 3 on each side, to (7, 17) and 106 x 56. The far bars then
    // start at 7 + 106 = 113 and 17 + 56 = 73.
    painter.drawOutline({10, 20, 100, 50}, 1, 3);
    EXPECT_THAT(quads(),
                ElementsAreArray({Quad{{7, 17, 106, 1}, patch}, Quad{{7, 73, 106, 1}, patch},
                                  Quad{{7, 17, 1, 56}, patch}, Quad{{113, 17, 1, 57}, patch}}));
}

TEST_F(Painter, ButtonSkinSlicesItsLook) {
    // The tile is 24 pixels wide, split 10 + 4 + 10. Corners keep their size and the middle
    // stretches: 220 - 20 = 200 across and 55 - 20 = 35 down.
    painter.drawButtonSkin({100, 50, 220, 55}, false, true);  // the hover tile at (27, 1)
    EXPECT_THAT(quads(), ElementsAreArray({
                             Quad{{100, 50, 10, 10}, {27, 1, 10, 10}},
                             Quad{{110, 50, 200, 10}, {37, 1, 4, 10}},
                             Quad{{310, 50, 10, 10}, {41, 1, 10, 10}},
                             Quad{{100, 60, 10, 35}, {27, 11, 10, 4}},
                             Quad{{110, 60, 200, 35}, {37, 11, 4, 4}},
                             Quad{{310, 60, 10, 35}, {41, 11, 10, 4}},
                             Quad{{100, 95, 10, 10}, {27, 15, 10, 10}},
                             Quad{{110, 95, 200, 10}, {37, 15, 4, 10}},
                             Quad{{310, 95, 10, 10}, {41, 15, 10, 10}},
                         }));
}

TEST_F(Painter, LooksAndDefaultSizes) {
    // Pressed wins over hover; a zero size stands for 14 (button) or 34 (frame).
    painter.drawButtonSkin({0, 0, 0, 0}, true, true);
    std::vector<Quad> q = quads();
    // 14 is less than two corners: only the corners are drawn, overlapping.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0], (Quad{{0, 0, 10, 10}, {53, 1, 10, 10}}));
    // The last corner sits at 14 - 10 = 4 and is taken from 53 + 14 = 67 in the atlas.
    EXPECT_EQ(q[3], (Quad{{4, 4, 10, 10}, {67, 15, 10, 10}}));
    // Empties the batch, so the next quads() holds the frame skin alone.
    context.flush();
    painter.drawFrameSkin({0, 0, 0, 0}, false, false);
    q = quads();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0], (Quad{{0, 0, 20, 20}, {147, 1, 20, 20}}));
    // Frame corners are 20 pixels: 34 - 20 = 14 in the window and 147 + 24 = 171 in the atlas.
    EXPECT_EQ(q[3], (Quad{{14, 14, 20, 20}, {171, 25, 20, 20}}));
}

TEST_F(Painter, SlicesWithoutRoomAreSkipped) {
    // 40 - 2 * 20 leaves a middle of 0, so the edges and the centre are left out. The last
    // argument selects another tile, whose far corner starts at x = 217.
    painter.drawFrameSkin({0, 0, 40, 40}, false, true);  // exactly the corners: no edges
    const std::vector<Quad> q = quads();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[3], (Quad{{20, 20, 20, 20}, {217, 25, 20, 20}}));
}

}  // namespace
