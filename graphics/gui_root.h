#pragma once
// What the window needs of the GUI root (the toolkit's PlayerGUI implements it).
//
// Threads: the window calls every operation with its guiLock held: the input operations and
// clearHovered on the main thread, update and render on the render thread.

#include <cstdint>

#include "graphics/rect.h"

class AbstractGraphicsContext;

// Handed to the GUI root once per frame.
struct GUIFrame {
    double time = 0;  // seconds, GLFW's timer
    WindowRect rect;  // the window's position and size in device pixels
};

class GUIRoot {
public:
    virtual ~GUIRoot() = default;

    // Advances the GUI; true when something changed that needs a new frame.
    virtual bool update(const GUIFrame& frame) = 0;
    virtual void render(AbstractGraphicsContext& context) = 0;

    // Logical pixels; buttons 0 left, 1 middle, 2 right, 3 and 4 the extra buttons.
    virtual bool mouseMoved(std::int32_t x, std::int32_t y) = 0;
    virtual bool mouseButton(std::int32_t button, bool pressed) = 0;
    virtual bool scrolled(double dx, double dy) = 0;
    virtual bool keyEvent(std::int32_t key, std::int32_t scancode, std::int32_t action,
                          std::int32_t mods) = 0;
    virtual bool charEvent(std::uint32_t codepoint) = 0;
    // The hovered widget (if any) gets its leave notification and nothing is hovered.
    virtual void clearHovered() = 0;
};
