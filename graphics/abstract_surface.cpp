#include "graphics/abstract_surface.h"

#include "graphics/abstract_graphics_context.h"

void AbstractSurface::draw(float x, float y, float width, float height, const Rect& source,
                           float angle) {
    context_->drawQuad(this, x, y, width, height, toTexCoords(source), context_->getColor(), angle);
}
