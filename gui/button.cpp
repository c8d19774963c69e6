/*
 * Draws a button in layers: background first, then icon, text and last the focus marker. The
 * painter works in the context's current colour, so the colour is set before a part is drawn.
 * Input and activation come from ButtonCommon, whose pressed and hovered flags pick the look here.
 * The text is kept both as UTF-8 and as decoded code points; measuring and drawing use the code
 * points.
 */
#include "gui/button.h"

#include "graphics/abstract_graphics_context.h"
#include "graphics/abstract_surface.h"
#include "gui/player_gui.h"
#include "gui/player_gui_constants.h"
#include "gui/utf8.h"

Button::Button(PlayerGUI& root, const std::string& value, std::shared_ptr<GraphicsFont> buttonFont)
    : ButtonCommon(root),
      text(value),
      codePoints(decodeUtf8(value)),
      font(buttonFont ? std::move(buttonFont) : root.getFont("default")),
      backgroundColor(PlayerGUIConstants::getColor("button-default")),
      backgroundHoverColor(PlayerGUIConstants::getColor("button-default")) {
    w = 106;
    h = 34;
    focusable = true;
}

void Button::setText(const std::string& value) {
    text = value;
    codePoints = decodeUtf8(value);
    dirty = true;
}

void Button::draw(AbstractGraphicsContext& context) {
    ControlsPainter& painter = gui->painter();
    const bool hoverLook = hovered;
    const std::uint32_t background = hoverLook ? backgroundHoverColor : backgroundColor;
    const std::uint32_t foreground = hoverLook ? textHoverColor : textColor;
    context.setColor(background);
    if (flat) {
        Rect r{x, y, w, h};
        if (pressed) {
            ++r.x;
            ++r.y;
        }
        painter.fillRect(r);
        context.setColor(borderColor);
        // The frame ring lies one pixel outside r on every side, in borderColor.
        if (outlined)
            painter.drawOutline(r, borderWidth, 0);
        else
            painter.drawFrameSkin({r.x - 1, r.y - 1, r.w + 2, r.h + 2}, pressed, hovered);
    } else {
        painter.drawButtonSkin({x, y, w, h}, pressed, gui->hovered() == this);
    }

    std::int32_t textWidth = 0;
    std::int32_t textHeight = 0;
    // Empty text keeps width and height at 0, so an icon alone is still centred.
    if (!codePoints.empty())
        context.measureText(codePoints, 0, -1, font.get(), &textWidth, &textHeight, 0);

    std::int32_t iconWidth = 0;
    std::int32_t gap = 0;
    // A negative width or height in iconRect, the default, means no icon even when a surface is
    // set.
    const bool withIcon = icon && iconRect.w >= 0 && iconRect.h >= 0;
    if (withIcon) {
        iconWidth = static_cast<std::int32_t>(static_cast<float>(iconRect.w) * iconScale);
        gap = iconGap;
    }
    // Icon, gap and text are centred as one block: with w 106, icon 16, gap 4 and text 46 the
    // block starts at x + 20 and, without an offset, the text at x + 40.
    const std::int32_t left = centerContent ? (w - iconWidth - gap - textWidth) / 2 + x : x;
    std::int32_t tx = left + textOffsetX;
    std::int32_t ty = h / 2 + y - textHeight / 2;
    if (pressed && clickable) {
        ++tx;
        ++ty;
    }
    if (withIcon) {
        const float iconHeight = static_cast<float>(iconRect.h) * iconScale;
        context.setColor(0xFFFFFFFF);
        icon->draw(static_cast<float>(tx), static_cast<float>(h / 2 + y) - iconHeight / 2.0f + 1.0f,
                   static_cast<float>(iconWidth), iconHeight, iconRect, 0.0f);
    }
    context.setTextColor(enabled ? foreground : kDisabledTextColor);
    if (!codePoints.empty()) {
        context.drawText(codePoints, 0, -1, font.get(), tx + iconWidth + gap, ty, textWidth,
                         textHeight, 0);
    }
    if (gui->focusVisible() == 1 && gui->focused() == this)
        painter.drawFocusMarker({tx + iconWidth + gap, ty, textWidth, textHeight});
}
