// Which rectangles a frame draws again, from its quads against the last frame's.

#include "graphics/frame_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// An aggregate, so a case can leave out the trailing angle and alpha. The angle is in radians,
// since it goes straight into cos and sin.
struct TestQuad {
    std::uint64_t stamp;
    float x, y, w, h;
    float angle = 0;
    std::uint8_t alpha = 255;
};

// Turns the four corners, listed round the quad from its top left, about its centre and hands them
// over as one quad.
void add(FrameDamage& damage, const TestQuad& q) {
    float px[4] = {q.x, q.x + q.w, q.x + q.w, q.x};
    float py[4] = {q.y, q.y, q.y + q.h, q.y + q.h};
    const float cx = q.x + q.w / 2;
    const float cy = q.y + q.h / 2;
    // Zeroing matters: every field except position and alpha stays equal between frames, so only
    // what a case varies can count as a change.
    BatchVertex v[4] = {};
    for (int i = 0; i < 4; ++i) {
        const float dx = px[i] - cx;
        const float dy = py[i] - cy;
        v[i].x = std::cos(q.angle) * dx - std::sin(q.angle) * dy + cx;
        v[i].y = std::sin(q.angle) * dx + std::cos(q.angle) * dy + cy;
        v[i].a = q.alpha;
    }
    damage.add(q.stamp, v, 4);
}

// Feeds one frame's quads in order and closes it. The same FrameDamage must be passed for
// successive frames, because it holds the quads to compare with.
std::vector<Rect> frame(FrameDamage& damage, const std::vector<TestQuad>& quads,
                        std::int32_t width = 200, std::int32_t height = 100) {
    for (const TestQuad& q : quads)
        add(damage, q);
    return damage.finish(width, height);
}

using Rects = std::vector<Rect>;

TEST(FrameDamage, RedrawsOnlyWhatChanged) {
    const TestQuad background{1, 0, 0, 200, 100};
    const TestQuad icon{2, 10, 10, 20, 20};
    const TestQuad label{3, 100, 50, 30, 10};
    struct Case {
        const char* name;
        std::vector<TestQuad> next;
        Rects expected;
    };
    // An unmoved quad with a new stamp or alpha costs its own box plus a pixel per side: the label
    // at 100, 50, 30 x 10 gives {99, 49, 32, 12}. For the turned icon the half diagonal is 14.14
    // about (20, 20), so it spans 5.86 to 34.14, rounds out to 5 and 35, and becomes 4 to 36 with
    // the margin.
    const std::vector<Case> cases = {
        {"nothing changed", {background, icon, label}, {}},
        // The old and the new place, each a pixel wider for rounding, merged: they overlap.
        {"moved", {background, {2, 14, 10, 20, 20}, label}, {{9, 9, 26, 22}}},
        {"new content", {background, icon, {4, 100, 50, 30, 10}}, {{99, 49, 32, 12}}},
        {"other colour", {background, icon, {3, 100, 50, 30, 10, 0, 128}}, {{99, 49, 32, 12}}},
        // A quarter of a turn about its centre reaches past the square's corners.
        {"turned", {background, {2, 10, 10, 20, 20, 0.785398f}, label}, {{4, 4, 32, 32}}},
        {"gone", {background, label}, {{9, 9, 22, 22}}},
        {"added at the end", {background, icon, label, {5, 150, 80, 10, 10}}, {{149, 79, 12, 12}}},
        // One quad more in the middle (a text grew): what lies past it is compared from the end.
        {"inserted", {background, icon, {6, 60, 10, 5, 5}, label}, {{59, 9, 7, 7}}},
        {"far apart",
         {background, {2, 11, 10, 20, 20}, {3, 101, 50, 30, 10}},
         {{9, 9, 23, 22}, {99, 49, 33, 12}}},
    };
    for (const Case& c : cases) {
        FrameDamage damage;
        // A new object has no earlier frame, so the first answer is the whole framebuffer. Each
        // case needs its own object to start from this same state.
        EXPECT_EQ(frame(damage, {background, icon, label}), (Rects{{0, 0, 200, 100}})) << c.name;
        EXPECT_EQ(frame(damage, c.next), c.expected) << c.name;
        // The frame just finished is the one the next compares with.
        EXPECT_EQ(frame(damage, c.next), Rects{}) << c.name;
    }
}

TEST(FrameDamage, WholeFrameAfterInvalidate) {
    FrameDamage damage;
    frame(damage, {{1, 0, 0, 10, 10}});
    damage.invalidate();
    EXPECT_EQ(frame(damage, {{1, 0, 0, 10, 10}}), (Rects{{0, 0, 200, 100}}));
    // With no area to draw into, the list must be empty rather than hold a rectangle of zero size.
    EXPECT_EQ(frame(damage, {{1, 0, 0, 10, 10}}, 0, 0), Rects{});
}

TEST(FrameDamage, StaysInsideTheFramebuffer) {
    FrameDamage damage;
    // Uses up the whole-frame answer of the first frame, so the next call really works from the
    // quads.
    frame(damage, {});
    const float nan = std::nanf("");
    // One quad hangs over the top left corner, one has an extent far beyond the integer range, one
    // is NaN and one lies wholly outside. The first still covers 0 to 10 on both axes, so the
    // result can't be empty.
    const Rects rects = frame(damage, {{1, -50, -50, 60, 60},
                                       {2, 190, 90, 1e30f, 1e30f},
                                       {3, nan, nan, nan, nan},
                                       {4, 500, 500, 10, 10}});
    ASSERT_FALSE(rects.empty());
    for (const Rect& r : rects) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_GT(r.w, 0);
        EXPECT_GT(r.h, 0);
        EXPECT_LE(r.x + r.w, 200);
        EXPECT_LE(r.y + r.h, 100);
    }
}

TEST(FrameDamage, ManyScatteredChangesBecomeFewRectangles) {
    FrameDamage damage;
    std::vector<TestQuad> first;
    std::vector<TestQuad> second;
    // The quads stand 20 apart across and change row each time, so even their widened 6 x 6 boxes
    // never touch. Overlap alone would leave ten rectangles; only the limit can join them.
    for (int i = 0; i < 10; ++i) {
        first.push_back({1, 20.0f * i, 30.0f * (i % 3), 4, 4});
        second.push_back({2, 20.0f * i, 30.0f * (i % 3), 4, 4});
    }
    frame(damage, first);
    const Rects rects = frame(damage, second);
    EXPECT_LE(rects.size(), FrameDamage::kMaxRects);
    // Every changed quad is still covered.
    for (const TestQuad& q : second) {
        // One rectangle has to hold the whole quad; two that each cover a part don't count.
        bool covered = false;
        for (const Rect& r : rects) {
            covered = covered || (r.x <= q.x && q.x + q.w <= r.x + r.w && r.y <= q.y &&
                                  q.y + q.h <= r.y + r.h);
        }
        EXPECT_TRUE(covered) << q.x << "," << q.y;
    }
}

}  // namespace
