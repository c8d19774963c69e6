#pragma once
// Which pixels a frame changed. Each frame's quads are compared with the last frame's: a quad
// whose vertices and surface content are the same covers the same pixels as before, so only
// the bounds of the quads that differ need drawing again.

#include <cstdint>
#include <vector>

#include "graphics/rect.h"
#include "graphics/vertex_buffer.h"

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

    // Ends the frame: what must be drawn again within a width x height framebuffer (device
    // pixels, (0, 0) the top-left corner), empty when nothing changed. The frame becomes the one
    // the next is compared with.
    std::vector<Rect> finish(std::int32_t width, std::int32_t height);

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
