#pragma once
// A text button with an optional icon, drawn either with the skinned button look of the
// "controls" atlas or flat: a filled rectangle with an outline or a frame ring.
//
// Threads: as Widget (under the root's lock).

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/rect.h"
#include "gui/button_common.h"

class AbstractSurface;
class GraphicsFont;

class Button : public ButtonCommon {
public:
    static constexpr std::uint32_t kDisabledTextColor = 0xFF7F7F7F;

    // 106 x 34, focusable; activation runs the task given with setCommand. A null font stands
    // for the theme's "default".
    Button(PlayerGUI& gui, const std::string& text, std::shared_ptr<GraphicsFont> font);

    void draw(AbstractGraphicsContext& context) override;

    // Replaces the text (UTF-8).
    void setText(const std::string& value);

    std::string text;
    std::u32string codePoints;
    std::shared_ptr<GraphicsFont> font;
    std::uint32_t backgroundColor;
    std::uint32_t backgroundHoverColor;
    std::uint32_t textColor = 0xFFFFFFFF;
    std::uint32_t textHoverColor = 0xFFFFFFFF;
    std::uint32_t borderColor = 0xFFFFFFFF;
    // Not owned: the surface comes from the GUI root's cache (PlayerGUI::getSurface), which
    // keeps it until the root goes, after every widget.
    AbstractSurface* icon = nullptr;
    Rect iconRect{-1, -1, -1, -1};
    float iconScale = 1.0f;
    std::int32_t iconGap = 0;
    bool centerContent = true;
    std::int32_t textOffsetX = 0;
    std::int32_t borderWidth = 0;
    bool flat = false;
    bool outlined = false;
};
