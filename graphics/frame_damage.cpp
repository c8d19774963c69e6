#include "graphics/frame_damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

std::int64_t area(const Rect& r) {
    return static_cast<std::int64_t>(r.w) * r.h;
}

Rect unite(const Rect& a, const Rect& b) {
    const std::int32_t x0 = std::min(a.x, b.x);
    const std::int32_t y0 = std::min(a.y, b.y);
    const std::int32_t x1 = std::max(a.x + a.w, b.x + b.w);
    const std::int32_t y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// What merging a and b costs in pixels drawn beyond the two of them (negative when they
// overlap by more than the union adds).
std::int64_t mergeCost(const Rect& a, const Rect& b) {
    return area(unite(a, b)) - area(a) - area(b);
}

// Adds r, merged with every rectangle that costs nothing more drawn as one with it.
void addRect(std::vector<Rect>& rects, Rect r) {
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = rects.begin(); it != rects.end(); ++it) {
            if (mergeCost(*it, r) <= 0) {
                r = unite(*it, r);
                rects.erase(it);
                merged = true;
                break;
            }
        }
    }
    rects.push_back(r);
}

}  // namespace

bool FrameDamage::Quad::operator==(const Quad& other) const {
    return contentStamp == other.contentStamp &&
           std::memcmp(vertices, other.vertices, sizeof(vertices)) == 0;
}

void FrameDamage::add(std::uint64_t contentStamp, const BatchVertex* vertices,
                      std::int32_t vertexCount) {
    for (std::int32_t i = 0; i + 4 <= vertexCount; i += 4) {
        Quad quad;
        quad.contentStamp = contentStamp;
        std::memcpy(quad.vertices, vertices + i, sizeof(quad.vertices));
        current_.push_back(quad);
    }
}

std::vector<Rect> FrameDamage::finish(std::int32_t width, std::int32_t height) {
    std::vector<Rect> rects;
    // A quad's pixels lie within its vertices' bounds; one pixel more on each side absorbs
    // the rounding of rasterisation and filtering.
    const auto damage = [&](const Quad& quad) {
        float x0 = std::numeric_limits<float>::max();
        float y0 = x0;
        float x1 = std::numeric_limits<float>::lowest();
        float y1 = x1;
        for (const BatchVertex& v : quad.vertices) {
            x0 = std::min(x0, v.x);
            y0 = std::min(y0, v.y);
            x1 = std::max(x1, v.x);
            y1 = std::max(y1, v.y);
        }
        // NaN or far-off vertices clamp to the framebuffer's edges.
        const auto clampTo = [](float value, std::int32_t limit) {
            if (!(value > 0))
                return 0;
            return value >= static_cast<float>(limit) ? limit : static_cast<std::int32_t>(value);
        };
        const std::int32_t left = clampTo(std::floor(x0) - 1, width);
        const std::int32_t top = clampTo(std::floor(y0) - 1, height);
        const std::int32_t right = clampTo(std::ceil(x1) + 1, width);
        const std::int32_t bottom = clampTo(std::ceil(y1) + 1, height);
        if (right > left && bottom > top)
            addRect(rects, {left, top, right - left, bottom - top});
    };

    if (whole_) {
        whole_ = false;
        if (width > 0 && height > 0)
            rects.push_back({0, 0, width, height});
    } else {
        // Quads keep their order from frame to frame, so the frames are compared past their
        // common start and end; in between, pair by pair when just as many quads are left
        // (something moved or changed), else all of them (a text grew or shrank).
        const std::size_t n = previous_.size();
        const std::size_t m = current_.size();
        std::size_t head = 0;
        while (head < n && head < m && previous_[head] == current_[head])
            ++head;
        std::size_t tail = 0;
        while (head + tail < n && head + tail < m &&
               previous_[n - 1 - tail] == current_[m - 1 - tail]) {
            ++tail;
        }
        if (n == m) {
            for (std::size_t i = head; i + tail < n; ++i) {
                if (previous_[i] == current_[i])
                    continue;
                damage(previous_[i]);
                damage(current_[i]);
            }
        } else {
            for (std::size_t i = head; i + tail < n; ++i)
                damage(previous_[i]);
            for (std::size_t i = head; i + tail < m; ++i)
                damage(current_[i]);
        }
        while (rects.size() > kMaxRects) {
            std::size_t bestA = 0;
            std::size_t bestB = 1;
            std::int64_t bestCost = std::numeric_limits<std::int64_t>::max();
            for (std::size_t a = 0; a < rects.size(); ++a) {
                for (std::size_t b = a + 1; b < rects.size(); ++b) {
                    const std::int64_t cost = mergeCost(rects[a], rects[b]);
                    if (cost < bestCost) {
                        bestCost = cost;
                        bestA = a;
                        bestB = b;
                    }
                }
            }
            const Rect merged = unite(rects[bestA], rects[bestB]);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestB));
            rects[bestA] = merged;
        }
    }
    previous_.swap(current_);
    current_.clear();
    return rects;
}
