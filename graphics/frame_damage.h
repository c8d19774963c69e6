#pragma once
// Which pixels a frame changed. Each frame's quads are compared with the last frame's: a quad
// whose vertices and surface content are the same covers the same pixels as before, so only
// the bounds of the quads that differ need drawing again.

#include <cstdint>
#include <vector>

#include "graphics/vertex_buffer.h"

// Device pixels, (0, 0) the top-left corner.
struct DeviceRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;

    bool operator==(const DeviceRect& other) const {
        return x == other.x && y == other.y && w == other.w && h == other.h;
    }
};

class FrameDamage {
public:
    // At most this many rectangles per frame: more would cost more in repeated draws than
    // the pixels they save.
    static constexpr std::size_t kMaxRects = 4;

    // Forgets the last frame, so the next one is drawn whole (first frame, new size, a
    // frame that could not be compared).
    void invalidate() { whole_ = true; }

    // Records quads of the frame being drawn, four vertices each, from a surface whose
    // content is `contentStamp`.
    void add(std::uint64_t contentStamp, const BatchVertex* vertices, std::int32_t vertexCount);

    // Ends the frame: what must be drawn again within a width x height framebuffer, empty
    // when nothing changed. The frame becomes the one the next is compared with.
    std::vector<DeviceRect> finish(std::int32_t width, std::int32_t height);

private:
    struct Quad {
        std::uint64_t contentStamp;
        BatchVertex vertices[4];

        bool operator==(const Quad& other) const;
    };

    std::vector<Quad> previous_;
    std::vector<Quad> current_;
    bool whole_ = true;
};
