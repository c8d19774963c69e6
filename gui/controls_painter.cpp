/*
 * Every shape here ends as a draw of some region of the "controls" surface, stretched to its
 * destination: fills and outline bars use the solid patch, skins use nine regions. Except for the
 * focus marker, the caller must set the colour on the context first. Without the surface nothing
 * is drawn.
 */
#include "gui/controls_painter.h"

#include "graphics/abstract_graphics_context.h"
#include "graphics/abstract_surface.h"
#include "gui/player_gui.h"

namespace {

// A square tile at (left, top) cut into corners of `corner` pixels, edges and a centre of
// `middle` pixels (see gui/assets/README.md for the atlas layout).
NinePatch tile(std::int32_t left, std::int32_t top, std::int32_t corner, std::int32_t middle) {
    // For tile(1, 1, 10, 4) the columns start at 1, 11 and 15 with widths 10, 4 and 10, so the
    // tile covers pixels 1 to 24 on both axes.
    NinePatch patch;
    const std::int32_t xs[3] = {left, left + corner, left + corner + middle};
    const std::int32_t ys[3] = {top, top + corner, top + corner + middle};
    const std::int32_t sizes[3] = {corner, middle, corner};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            patch.parts[row * 3 + column] = {xs[column], ys[row], sizes[column], sizes[row]};
    }
    patch.insetLeft = patch.insetTop = patch.insetRight = patch.insetBottom = corner;
    return patch;
}

const NinePatch kButtonIdle = tile(1, 1, 10, 4);
const NinePatch kButtonHover = tile(27, 1, 10, 4);
const NinePatch kButtonPressed = tile(53, 1, 10, 4);
const NinePatch kFrameIdle = tile(147, 1, 20, 4);
const NinePatch kFrameHover = tile(193, 1, 20, 4);
const NinePatch kFramePressed = tile(239, 1, 20, 4);

Rect withDefaultSize(Rect r, std::int32_t size) {
    if (r.w == 0)
        r.w = size;
    if (r.h == 0)
        r.h = size;
    return r;
}

}  // namespace

const NinePatch& ControlsPainter::buttonSkin(bool pressed, bool hovered) {
    return pressed ? kButtonPressed : hovered ? kButtonHover : kButtonIdle;
}

const NinePatch& ControlsPainter::frameSkin(bool pressed, bool hovered) {
    return pressed ? kFramePressed : hovered ? kFrameHover : kFrameIdle;
}

AbstractSurface* ControlsPainter::controls() {
    // The raw pointer outlives the temporary shared_ptr because the root's cache holds the surface
    // too.
    return gui_.getSurface("controls").get();
}

AbstractGraphicsContext& ControlsPainter::context() {
    return gui_.context();
}

void ControlsPainter::fillRect(const Rect& r) {
    if (AbstractSurface* surface = controls()) {
        surface->draw(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                      static_cast<float>(r.h), kSolidPatch, 0.0f);
    }
}

void ControlsPainter::drawFocusMarker(const Rect& r) {
    // The colour stays set on the context afterwards; what is drawn next must set its own.
    context().setColor(kFocusMarkerColor);
    fillRect(r);
}

void ControlsPainter::drawOutline(const Rect& r, std::int32_t t, std::int32_t g) {
    // With r {10, 10, 100, 30}, t 2 and g 0, the top bar starts at y 10, the bottom one at y 40
    // and the right one at x 110, 32 high.
    fillRect({r.x - g, r.y - g, r.w + 2 * g, t});
    fillRect({r.x - g, r.y + r.h + g, r.w + 2 * g, t});
    fillRect({r.x - g, r.y - g, t, r.h + 2 * g});
    // The right bar also covers the bottom-right corner.
    fillRect({r.x + r.w + g, r.y - g, t, r.h + 2 * g + t});
}

void ControlsPainter::drawNinePatch(const Rect& d, float scale, const NinePatch& patch) {
    AbstractSurface* surface = controls();
    if (!surface)
        return;
    // scale sizes the corners alone; the middle takes what remains of d. A width of 106 with
    // insets of 10 gives columns of 10, 86 and 10.
    const float left = static_cast<float>(patch.insetLeft) * scale;
    const float top = static_cast<float>(patch.insetTop) * scale;
    const float right = static_cast<float>(patch.insetRight) * scale;
    const float bottom = static_cast<float>(patch.insetBottom) * scale;
    const float xs[3] = {static_cast<float>(d.x), d.x + left, d.x + d.w - right};
    const float ws[3] = {left, d.w - left - right, right};
    const float ys[3] = {static_cast<float>(d.y), d.y + top, d.y + d.h - bottom};
    const float hs[3] = {top, d.h - top - bottom, bottom};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // A destination narrower than both corners leaves the middle no width (14 - 10 - 10 =
            // -6), and that column is skipped; rows likewise.
            if (ws[column] <= 0.0f || hs[row] <= 0.0f)
                continue;
            surface->draw(xs[column], ys[row], ws[column], hs[row], patch.parts[row * 3 + column],
                          0.0f);
        }
    }
}

void ControlsPainter::drawButtonSkin(const Rect& r, bool pressed, bool hovered) {
    drawNinePatch(withDefaultSize(r, 14), 1.0f, buttonSkin(pressed, hovered));
}

void ControlsPainter::drawFrameSkin(const Rect& r, bool pressed, bool hovered) {
    drawNinePatch(withDefaultSize(r, 34), 1.0f, frameSkin(pressed, hovered));
}
