#pragma once
// A button drawn from regions of an image: one frame each for idle, hover, pressed and
// disabled. The screens also use it as a plain picture (background, logo, spinner).
//
// Threads: as Widget (under the root's lock).

#include <cstdint>
#include <memory>

#include "graphics/rect.h"
#include "gui/button_common.h"

class AbstractSurface;

// A region of a surface; absent when the surface is null or w < 0. The frame does not own
// its surface: an ImageButton's frames point into the surface it holds (surface_), so they
// live exactly as long as it does; whoever sets another surface keeps that one alive.
struct ImageFrame {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = -1;
    std::int32_t h = -1;
    AbstractSurface* surface = nullptr;

    bool present() const { return surface && w >= 0 && h >= 0; }
    Rect rect() const { return {x, y, w, h}; }
};

class ImageButton : public ButtonCommon {
public:
    // What the fill colours do: nothing, fill the rectangle behind the image, tint the image.
    enum FillMode : std::int32_t { kFillNone = 0, kFillBehind = 1, kFillTint = 2 };
    // Placement of the frame inside the widget, per axis.
    enum Align : std::int32_t {
        kAlignStart = 0,
        kAlignCenter = 1,
        kAlignEnd = 2,
        kAlignStretch = 3
    };

    static constexpr Rect kNoFrame{-1, -1, -1, -1};

    // The widget takes the idle frame's size; activation runs the task given with setCommand.
    // A button that takes no focus serves as a plain image (background, logo, spinner).
    ImageButton(PlayerGUI& gui, bool takesFocus, std::shared_ptr<AbstractSurface> surface,
                const Rect& idle, const Rect& hover = kNoFrame, const Rect& pressedFrame = kNoFrame,
                const Rect& disabled = kNoFrame);

    void draw(AbstractGraphicsContext& context) override;

    std::int32_t outlineWidth = 0;
    bool centerImage = false;
    float angle = 0.0f;  // radians, clockwise on screen
    ImageFrame idleFrame;
    ImageFrame hoverFrame;
    ImageFrame pressedFrame;
    ImageFrame disabledFrame;
    std::uint32_t fillColor = 0xFFFFFFFF;
    std::uint32_t fillActiveColor = 0xFFFFFFFF;
    std::uint32_t fillDisabledColor = 0xFFFFFFFF;
    std::int32_t fillMode = kFillNone;
    std::int32_t hAlign = kAlignStretch;
    std::int32_t vAlign = kAlignStretch;

private:
    const ImageFrame& currentFrame() const;

    std::shared_ptr<AbstractSurface> surface_;  // keeps the frames' surface alive
};
