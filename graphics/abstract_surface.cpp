/*
 * Gives surfaces their content stamps and turns a surface's draw call into a quad batched by its
 * context.
 */
#include "graphics/abstract_surface.h"

#include <atomic>

#include "graphics/abstract_graphics_context.h"

namespace {

std::uint64_t nextContentStamp() {
    // One counter serves all surfaces, and being atomic it gives different stamps even to surfaces
    // changed on different threads at once.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

AbstractSurface::AbstractSurface(AbstractGraphicsContext* context)
    : context_(context), contentStamp_(nextContentStamp()) {}

void AbstractSurface::contentChanged() {
    contentStamp_ = nextContentStamp();
}

void AbstractSurface::draw(float x, float y, float width, float height, const Rect& source,
                           float angle) {
    context_->drawQuad(this, x, y, width, height, toTexCoords(source), context_->getColor(), angle);
}
