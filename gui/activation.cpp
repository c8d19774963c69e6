/*
 * Decides when a key or mouse event presses or releases a clickable widget; the caller owns the
 * pressed flag and does the activating. The focus and capture held by the GUI root decide whether
 * the event counts.
 */
#include "gui/activation.h"

#include "gui/player_gui.h"
#include "gui/widget.h"

namespace activation {

namespace {

bool isActivationKey(const Widget& widget, std::int32_t key) {
    return widget.gui->focused() == &widget && widget.enabled &&
           (key == PlayerGUI::kKeySpace || key == PlayerGUI::kKeyEnter);
}

}  // namespace

bool pressByKey(Widget& widget, std::int32_t key, bool& pressed) {
    if (!isActivationKey(widget, key))
        return false;
    // The widget already has the focus here, so this call just makes the focus visible.
    widget.gui->setFocus(&widget, 1);
    pressed = true;
    widget.dirty = true;
    return true;
}

bool releaseByKey(Widget& widget, std::int32_t key, bool& pressed) {
    if (!isActivationKey(widget, key))
        return false;
    pressed = false;
    widget.dirty = true;
    return true;
}

bool releaseByMouse(Widget& widget, std::int32_t button, bool& pressed) {
    if (widget.gui->captured() != &widget || button != 0)
        return false;
    const bool wasPressed = pressed;
    pressed = false;
    widget.dirty = true;
    widget.gui->setCapture(nullptr);
    return wasPressed;
}

}  // namespace activation
