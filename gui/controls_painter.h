#pragma once
// Draws skin parts from the theme's "controls" atlas in the context's current colour: fills,
// outlines, the focus marker and nine-patch frames. Render thread only.

#include <cstdint>

#include "graphics/rect.h"

class AbstractGraphicsContext;
class AbstractSurface;
class PlayerGUI;

// Nine source rectangles, row by row: top-left, top, top-right, left, centre, right,
// bottom-left, bottom, bottom-right; the insets are the corner sizes in source pixels.
struct NinePatch {
    Rect parts[9];
    std::int32_t insetLeft = 0;
    std::int32_t insetTop = 0;
    std::int32_t insetRight = 0;
    std::int32_t insetBottom = 0;
};

class ControlsPainter {
public:
    static constexpr std::uint32_t kFocusMarkerColor = 0x60FFFFFF;
    // The solid white patch of the atlas that fills are stretched from.
    static constexpr Rect kSolidPatch{137, 7, 4, 4};

    explicit ControlsPainter(PlayerGUI& gui) : gui_(gui) {}

    void fillRect(const Rect& r);
    void drawFocusMarker(const Rect& r);
    // Bars of thickness t around r at a gap g (g = 0: top and left inside, bottom and right
    // just outside).
    void drawOutline(const Rect& r, std::int32_t t, std::int32_t g);
    void drawNinePatch(const Rect& destination, float scale, const NinePatch& patch);
    // Looks: pressed (whatever the hover), hovered, idle. A zero width or height stands for
    // the tile's natural 14 (button) or 34 (frame).
    void drawButtonSkin(const Rect& r, bool pressed, bool hovered);
    void drawFrameSkin(const Rect& r, bool pressed, bool hovered);

    static const NinePatch& buttonSkin(bool pressed, bool hovered);
    static const NinePatch& frameSkin(bool pressed, bool hovered);

private:
    AbstractSurface* controls();
    AbstractGraphicsContext& context();

    PlayerGUI& gui_;
};
