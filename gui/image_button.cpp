/*
 * Draws one of four image frames chosen from the enabled, pressed and hovered state, over or
 * tinted by an optional fill colour. currentFrame picks the frame, place works out where it goes
 * on each axis, and the press and drag behaviour comes from ButtonCommon. The focus marker and the
 * outline come last, on top of the image.
 */
#include "gui/image_button.h"

#include "graphics/abstract_graphics_context.h"
#include "graphics/abstract_surface.h"
#include "gui/player_gui.h"

namespace {

ImageFrame frameOf(const Rect& r, AbstractSurface* surface) {
    return {r.x, r.y, r.w, r.h, surface};
}

// Start and length of a frame of `size` placed in [start, start + length) by `align`.
void place(std::int32_t align, std::int32_t start, std::int32_t length, std::int32_t size,
           std::int32_t& outStart, std::int32_t& outLength) {
    // For start 10, length 100 and size 40, the frame begins at 10, 40 or 70 for start, centre and
    // end. A frame longer than the widget hangs over: centred at size 120 it begins at 0.
    switch (align) {
        case ImageButton::kAlignStart:
            outStart = start;
            outLength = size;
            break;
        case ImageButton::kAlignCenter:
            outStart = start + (length - size) / 2;
            outLength = size;
            break;
        case ImageButton::kAlignEnd:
            outStart = start + length - size;
            outLength = size;
            break;
        default:
            outStart = start;
            outLength = length;
            break;
    }
}

}  // namespace

// The four frames read surface before it is moved from: members are initialised in declaration
// order, and surface_ is declared after them. Moving that declaration up would leave the frames
// with a null surface.
ImageButton::ImageButton(PlayerGUI& root, bool takesFocus, std::shared_ptr<AbstractSurface> surface,
                         const Rect& idle, const Rect& hover, const Rect& pressedRect,
                         const Rect& disabled)
    : ButtonCommon(root),
      idleFrame(frameOf(idle, surface.get())),
      hoverFrame(frameOf(hover, surface.get())),
      pressedFrame(frameOf(pressedRect, surface.get())),
      disabledFrame(frameOf(disabled, surface.get())),
      surface_(std::move(surface)) {
    w = idle.w;
    h = idle.h;
    focusable = takesFocus;
}

// Missing frames fall back: pressed to hover, then idle; disabled to idle. The idle frame is
// returned unchecked, so draw tests present() itself.
const ImageFrame& ImageButton::currentFrame() const {
    if (!enabled)
        return disabledFrame.present() ? disabledFrame : idleFrame;
    if (pressed) {
        if (pressedFrame.present())
            return pressedFrame;
        if (hoverFrame.present())
            return hoverFrame;
    }
    if (hovered && hoverFrame.present())
        return hoverFrame;
    return idleFrame;
}

void ImageButton::draw(AbstractGraphicsContext& context) {
    ControlsPainter& painter = gui->painter();
    const ImageFrame& frame = currentFrame();
    const bool shifted = pressed && clickable;
    Rect dest{x, y, w, h};
    if (shifted) {
        ++dest.x;
        ++dest.y;
    }

    std::uint32_t color = 0xFFFFFFFF;
    if (fillMode != kFillNone) {
        color = (pressed || hovered) ? fillActiveColor : fillColor;
        if (!enabled && fillMode == kFillTint)
            color = fillDisabledColor;
    }
    if (fillMode == kFillBehind) {
        context.setColor(color);
        painter.fillRect(dest);
        // The fill has used the colour; white leaves the image itself untinted.
        color = 0xFFFFFFFF;
    }

    if (frame.present()) {
        std::int32_t px = 0;
        std::int32_t pw = 0;
        std::int32_t py = 0;
        std::int32_t ph = 0;
        if (centerImage) {
            place(kAlignCenter, x, w, frame.w, px, pw);
            place(kAlignCenter, y, h, frame.h, py, ph);
        } else {
            place(hAlign, x, w, frame.w, px, pw);
            place(vAlign, y, h, frame.h, py, ph);
        }
        if (shifted) {
            ++px;
            ++py;
        }
        context.setColor(color);
        frame.surface->draw(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pw),
                            static_cast<float>(ph), frame.rect(), angle);
    }

    // Marker and outline use the unshifted rectangle, so they stay put while the pressed image
    // moves.
    if (gui->focusVisible() == 1 && gui->focused() == this)
        painter.drawFocusMarker({x, y, w, h});
    if (outlineWidth != 0) {
        context.setColor(0xFFFFFFFF);
        painter.drawOutline({x, y, w, h}, outlineWidth, 0);
    }
}
