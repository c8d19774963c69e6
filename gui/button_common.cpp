/*
 * Turns mouse and key events into a pressed state, a drag or an activation. A left press takes the
 * capture, so moves and the release keep coming here even off the button; the release activates it
 * if pressed is still true. lastX and lastY hold the previous pointer position, dragX and dragY
 * the position the drag asks for, which the widget follows in jumps.
 */
#include "gui/button_common.h"

#include <algorithm>
#include <cstdlib>

#include "gui/activation.h"
#include "gui/player_gui.h"
#include "tasks/task_base.h"

namespace {

// A drag shorter than this on both axes does not move the button yet.
constexpr std::int32_t kDragThreshold = 10;

bool inside(const Rect& outer, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return outer.x <= x && outer.y <= y && x + w <= outer.x + outer.w && y + h <= outer.y + outer.h;
}

}  // namespace

ButtonCommon::ButtonCommon(PlayerGUI& root) : Widget(root) {}

bool ButtonCommon::isCaptured() const {
    return gui->captured() == this;
}

void ButtonCommon::onFocus() {
    dirty = true;
}

void ButtonCommon::onBlur() {
    // Losing the focus cancels a held press: without the capture, the later release does nothing
    // in releaseByMouse.
    pressed = false;
    if (isCaptured())
        gui->setCapture(nullptr);
    dirty = true;
}

bool ButtonCommon::onMouseDown(std::int32_t button, std::int32_t px, std::int32_t py) {
    if (isCaptured() || button != 0 || !clickable)
        return true;
    activatedByMouse = false;
    lastX = px;
    lastY = py;
    pressed = true;
    dirty = true;
    gui->setCapture(this);
    return true;
}

bool ButtonCommon::onMouseMove(std::int32_t px, std::int32_t py) {
    if (!isCaptured())
        return true;
    if (!draggable) {
        // Leaving the button while it is held un-presses it; coming back presses it again.
        pressed = hitTest(px, py);
    } else {
        hAnchor = vAnchor = kAnchorNone;
        // The drag starts from where the widget is.
        if (dragX == -1)
            dragX = x;
        if (dragY == -1)
            dragY = y;
        std::int32_t width = 0;
        std::int32_t height = 0;
        gui->getSize(width, height);
        const std::int32_t newY = std::min(std::max(dragY + py - lastY, 0), height - h);
        const std::int32_t newX = std::min(std::max(dragX + px - lastX, 0), width - w);
        // Small moves add up, because dragX advances while x stays: from x 100, three moves of 4
        // ask for 104, 108 and 112, and the third one moves the button.
        if (std::abs(newY - y) > kDragThreshold || std::abs(newX - x) > kDragThreshold) {
            if (snapToHome && inside(snapRect, newX, newY, w, h)) {
                // centerOn moves the widget but not the drag position, so the drag goes on from
                // newX and newY and can leave snapRect again. pressed is left as it was.
                gui->centerOn(this, homeX, homeY);
            } else {
                setX(newX);
                setY(newY);
                // A button that was dragged must not activate on release.
                pressed = false;
            }
        }
        dragX = newX;
        dragY = newY;
    }
    // Must come after setX and setY, which overwrite lastX and lastY with the widget's position.
    lastX = px;
    lastY = py;
    dirty = true;
    return true;
}

bool ButtonCommon::onMouseUp(std::int32_t button, std::int32_t, std::int32_t) {
    if (activation::releaseByMouse(*this, button, pressed)) {
        activatedByMouse = true;
        activate();
    }
    return true;
}

void ButtonCommon::onMouseEnter() {
    hovered = true;
    dirty = true;
}

void ButtonCommon::onMouseLeave() {
    hovered = false;
    dirty = true;
}

bool ButtonCommon::onKeyDown(std::int32_t key, std::int32_t, std::int32_t) {
    return activation::pressByKey(*this, key, pressed);
}

bool ButtonCommon::onKeyUp(std::int32_t key, std::int32_t, std::int32_t) {
    if (!activation::releaseByKey(*this, key, pressed))
        return false;
    if (draggable) {
        dragX = x;
        dragY = y;
    }
    activate();
    return true;
}

void ButtonCommon::activate() {
    gui->runTask(commandTask);
}

void ButtonCommon::setX(std::int32_t value) {
    x = value;
    lastX = value;
    dragX = value;
}

void ButtonCommon::setY(std::int32_t value) {
    y = value;
    lastY = value;
    dragY = value;
}
