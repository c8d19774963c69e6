#pragma once
// How a clickable widget (a button, a link) is pressed and activated, written once for all of
// them: Space or Enter pressed while the widget has the focus and is enabled presses it and
// shows the focus; released, it activates it (also when the press happened elsewhere). A left
// button released while the widget holds the capture activates it when it was still pressed.
//
// Threads: as Widget (under the root's lock).

#include <cstdint>

class Widget;

namespace activation {

// A key press: true (handled) when `key` presses the widget; pressed is then set.
bool pressByKey(Widget& widget, std::int32_t key, bool& pressed);
// A key release: true (handled, and the caller activates) when `key` activates the widget;
// pressed is then cleared.
bool releaseByKey(Widget& widget, std::int32_t key, bool& pressed);
// A mouse release: releases the widget's capture and clears pressed; true when that ends a
// click the caller activates. Nothing happens unless the widget holds the capture and the
// button is the left one.
bool releaseByMouse(Widget& widget, std::int32_t button, bool& pressed);

}  // namespace activation
