#pragma once
// The base of every widget: a rectangle registered with the GUI root, laid out against the
// window edges by its anchors, drawn once per frame and fed input by the root.
//
// Threads: a widget is constructed on the root's main thread, or on any thread while a
// GUIBuildLock is held (otherwise the constructor throws "only main thread!"). After that it
// is used under the root's lock: input on the main thread, update and drawing on the render
// thread. Changes from other threads (text, visibility) are made under the root's lock.
// Screens own their widgets through shared pointers; the root keeps raw pointers, so a widget
// unregisters itself in its destructor.

#include <cstdint>

class AbstractGraphicsContext;
class PlayerGUI;
struct GUIFrame;

// Anchor modes: the edge (or centre) of the window a widget keeps its margin to.
enum HAnchor : std::int32_t {
    kAnchorNone = 0,
    kAnchorLeft = 1,
    kAnchorRight = 2,
    kAnchorHCenter = 3
};
enum VAnchor : std::int32_t { kAnchorTop = 1, kAnchorBottom = 2, kAnchorVCenter = 3 };

// Cursor shapes requested by a hovered widget.
enum CursorShape : std::int32_t {
    kCursorArrow = 0,
    kCursorText = 1,
    kCursorHand = 2,
    kCursorHResize = 3,
    kCursorVResize = 4,
    kCursorCrosshair = 5,
};

class Widget {
public:
    // Registers the widget with `gui`; throws "only main thread!" on a foreign thread without
    // a GUIBuildLock.
    explicit Widget(PlayerGUI& gui);
    virtual ~Widget();

    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual bool needsLayout() { return layoutDirty; }
    // x, y in window coordinates.
    virtual bool hitTest(std::int32_t px, std::int32_t py);
    virtual void onFocus() {}
    virtual void onBlur() {}
    // The input operations answer whether the event was handled.
    virtual bool onMouseMove(std::int32_t, std::int32_t) { return false; }
    virtual bool onMouseDown(std::int32_t, std::int32_t, std::int32_t) { return false; }
    virtual bool onMouseUp(std::int32_t, std::int32_t, std::int32_t) { return false; }
    virtual bool onScroll(double, double) { return false; }
    virtual void onMouseEnter() {}
    virtual void onMouseLeave() {}
    virtual bool onKeyDown(std::int32_t, std::int32_t, std::int32_t) { return false; }
    virtual bool onKeyUp(std::int32_t, std::int32_t, std::int32_t) { return false; }
    virtual bool onChar(std::uint32_t) { return false; }
    virtual void draw(AbstractGraphicsContext&) {}
    // Layout is beginLayout, the anchors, then endLayout; true when the widget is settled.
    virtual bool beginLayout(AbstractGraphicsContext&) { return !layoutDirty; }
    virtual bool endLayout(AbstractGraphicsContext&) { return true; }
    virtual void onVisibilityChanged() {}
    // Once per frame on the render thread; true when the widget needs a redraw.
    virtual bool update(const GUIFrame&) { return dirty; }

    // Runs the layout of one widget against a root of width x height.
    bool layout(AbstractGraphicsContext& context, std::int32_t width, std::int32_t height);

    PlayerGUI* gui;
    std::int32_t zOrder = 0;   // higher is drawn later and hit first
    std::int32_t hAnchor = 0;  // HAnchor
    std::int32_t vAnchor = 0;  // VAnchor (0 none)
    std::int32_t marginLeft = 0;
    std::int32_t marginTop = 0;
    std::int32_t marginRight = 0;
    std::int32_t marginBottom = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool focusable = false;
    bool keepsTab = false;  // Tab does not move the focus away from this widget
    bool layoutDirty = false;
    bool visible = true;  // change through PlayerGUI::setWidgetVisible
    bool enabled = true;  // change through PlayerGUI::setWidgetEnabled
    bool dirty = true;
    std::int32_t cursor = kCursorArrow;
};
