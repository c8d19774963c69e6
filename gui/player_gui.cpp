/*
 * Routes window input to a flat list of widgets and drives their update, layout and drawing.
 * Pointer moves pick the hovered widget through widgetAt, where a capture overrides the position;
 * button and scroll events then go to the hovered widget, keys and characters to the focused one.
 * update reports whether a new frame is worth drawing, and render lays out and draws it. The lock
 * is recursive because widget callbacks call back into this class on the same thread. Fonts and
 * surfaces are created once per name and cached.
 */
#include "gui/player_gui.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "graphics/abstract_graphics_context.h"
#include "graphics/abstract_surface.h"
#include "graphics/graphics_font.h"
#include "graphics/load_memory.h"
#include "graphics/text_service.h"
#include "gui/player_gui_constants.h"
#include "gui/widget.h"
#include "tasks/task_base.h"

namespace {

constexpr std::int32_t kActionRelease = 0;
// Cursor id 6 has no shape of its own and shows the arrow.
constexpr std::int32_t kCursorNone = 6;

std::vector<Widget*> sortedByZOrder(const std::vector<Widget*>& widgets) {
    // Works on a copy because widgets_ itself must stay in registration order for Tab. The stable
    // sort keeps that order among equal zOrder values, so the widget added later is drawn later,
    // on top.
    std::vector<Widget*> sorted = widgets;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Widget* a, const Widget* b) { return a->zOrder < b->zOrder; });
    return sorted;
}

bool isFocusCandidate(const Widget* widget) {
    return widget->focusable && widget->visible && widget->enabled;
}

}  // namespace

PlayerGUI::PlayerGUI(AbstractGraphicsContext& context)
    : context_(context), painter_(*this), mainThreadId_(std::this_thread::get_id()) {
    // Screens built before the first frame already see the window's size.
    context_.getLogicalSize(width_, height_);
}

PlayerGUI::~PlayerGUI() = default;

void PlayerGUI::checkConstructionThread() const {
    // Passes on the thread that last ran update, or the constructing one before that, and on
    // others while a GUIBuildLock is alive.
    if (std::this_thread::get_id() != mainThreadId_.load() && !allowForeignThread_.load())
        throw std::runtime_error("only main thread!");
}

void PlayerGUI::addWidget(Widget* widget) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    widgets_.push_back(widget);
}

void PlayerGUI::removeWidget(Widget* widget) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    widgets_.erase(std::remove(widgets_.begin(), widgets_.end(), widget), widgets_.end());
    for (Widget* other : widgets_)
        other->dirty = true;
    // The removed widget gets no onBlur or onMouseLeave; the pointers to it are just dropped so
    // that no later event reaches it.
    if (captured_ == widget)
        captured_ = nullptr;
    if (hovered_ == widget)
        hovered_ = nullptr;
    if (focused_ == widget)
        focused_ = nullptr;
    widgetsChanged_ = true;
}

bool PlayerGUI::update(const GUIFrame& frame) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    mainThreadId_ = std::this_thread::get_id();
    // The window draws only frames that differ: a widget shown or hidden since the last
    // update is one, whatever its own dirty flag says.
    bool redraw = std::exchange(visibilityChanged_, false);
    // By index: a screen's update may build the next screen, whose widgets register here.
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        Widget* widget = widgets_[i];
        // Read before the update, which may hide the widget: one that has just hidden itself needs
        // a redraw to vanish, while changes in one that stays hidden do not.
        const bool wasVisible = widget->visible;
        const bool changed = widget->update(frame);
        redraw = redraw || (changed && widget->visible) || (wasVisible && !widget->visible);
    }
    return redraw;
}

void PlayerGUI::render(AbstractGraphicsContext& context) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    context.setOwnerThread();
    context.getLogicalSize(width_, height_);
    // Three passes, so that a widget placed against another one's measured size settles.
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (widgets_[i]->visible)
                widgets_[i]->layout(context, width_, height_);
        }
    }
    // After the layout, so hit tests use the settled positions, and before the drawing, so the new
    // hover state shows in this same frame.
    if (widgetsChanged_) {
        mouseMoved(rawMouseX_, rawMouseY_);
        widgetsChanged_ = false;
    }
    for (Widget* widget : sortedByZOrder(widgets_)) {
        if (!widget->visible)
            continue;
        widget->draw(context);
        widget->dirty = false;
    }
}

Widget* PlayerGUI::widgetAt() {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    // A capture wins wherever the pointer is, which keeps a drag going outside the widget.
    if (captured_)
        return captured_;
    const std::vector<Widget*> sorted = sortedByZOrder(widgets_);
    // Reverse drawing order finds the topmost widget first. Disabled ones are passed over, so one
    // below them can be hit.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        Widget* widget = *it;
        if (widget->visible && widget->enabled && widget->hitTest(mouseX_, mouseY_))
            return widget;
    }
    return nullptr;
}

void PlayerGUI::updateHovered(Widget* target) {
    if (target == hovered_)
        return;
    if (hovered_)
        hovered_->onMouseLeave();
    hovered_ = target;
    if (hovered_)
        hovered_->onMouseEnter();
}

void PlayerGUI::refreshCursor() {
    std::int32_t shape = hovered_ ? hovered_->cursor : kCursorArrow;
    if (shape == kCursorNone)
        shape = kCursorArrow;
    context_.setCursor(shape);
}

bool PlayerGUI::mouseMoved(std::int32_t x, std::int32_t y) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    rawMouseX_ = x;
    rawMouseY_ = y;
    // Hit tests use the clamped position, widgets get the raw one. At width 800, x -5 becomes 0
    // and 900 becomes 799; the inner max keeps the range valid at size 0.
    mouseX_ = std::clamp(x, 0, std::max(width_ - 1, 0));
    mouseY_ = std::clamp(y, 0, std::max(height_ - 1, 0));
    updateHovered(widgetAt());
    refreshCursor();
    if (!hovered_)
        return false;
    const bool handled = hovered_->onMouseMove(x, y);
    // A widget may change its cursor as the pointer moves over it (links inside a text):
    // show that now rather than on the next move.
    refreshCursor();
    return handled;
}

void PlayerGUI::blurFocused() {
    Widget* old = focused_;
    // Cleared before the callback, so an onBlur that calls back in finds no focus and is not
    // called twice.
    focused_ = nullptr;
    if (old)
        old->onBlur();
}

bool PlayerGUI::mouseButton(std::int32_t button, bool pressed) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    if (!hovered_) {
        if (pressed) {
            focusVisible_ = 0;
            blurFocused();
        }
        return false;
    }
    // setCapture makes the capturing widget the hovered one, so the release after a press reaches
    // it even outside its bounds.
    if (!pressed)
        return hovered_->onMouseUp(button, rawMouseX_, rawMouseY_);
    focusVisible_ = 0;
    // Kept in a local because onBlur of the old widget may release a capture and so change
    // hovered_; focus and press must reach the same widget.
    Widget* target = hovered_;
    if (target != focused_) {
        blurFocused();
        focused_ = target;
        target->onFocus();
    }
    return target->onMouseDown(button, rawMouseX_, rawMouseY_);
}

bool PlayerGUI::scrolled(double dx, double dy) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    refreshCursor();
    return hovered_ ? hovered_->onScroll(dx, dy) : false;
}

bool PlayerGUI::keyEvent(std::int32_t key, std::int32_t scancode, std::int32_t action,
                         std::int32_t mods) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    // Tab acts on release. When focusNext finds no target or the focused widget keeps Tab, the
    // event goes on as an ordinary key release.
    if (key == kKeyTab && action == kActionRelease && (mods == 0 || mods == kModShift) &&
        focusNext(mods == kModShift)) {
        return true;
    }
    if (!focused_)
        return false;
    if (action != kActionRelease)
        return focused_->onKeyDown(key, scancode, mods);
    return focused_->onKeyUp(key, scancode, mods);
}

bool PlayerGUI::charEvent(std::uint32_t codepoint) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    return focused_ ? focused_->onChar(codepoint) : false;
}

void PlayerGUI::clearHovered() {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    updateHovered(nullptr);
}

void PlayerGUI::setCapture(Widget* widget) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    if (widget == captured_)
        return;
    // The old holder gets its leave now; if the pointer is still over it, updateHovered below
    // sends it a fresh enter, so a plain click ends in leave followed by enter.
    if (captured_ && captured_ == hovered_) {
        Widget* old = hovered_;
        hovered_ = nullptr;
        old->onMouseLeave();
    }
    // Must be set before widgetAt runs, which would otherwise return the old holder.
    captured_ = widget;
    if (widget)
        updateHovered(widget);
    else
        updateHovered(widgetAt());
}

void PlayerGUI::setFocus(Widget* widget, std::int32_t focusVisible) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    // Set even when the focus does not move; a key press on the focused button relies on this to
    // show its marker.
    focusVisible_ = focusVisible;
    if (widget == focused_)
        return;
    blurFocused();
    focused_ = widget;
    if (widget)
        widget->onFocus();
}

void PlayerGUI::setWidgetEnabled(Widget* widget, bool value) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    widget->enabled = value;
    if (!value && widget == focused_) {
        focusVisible_ = 0;
        blurFocused();
    }
}

void PlayerGUI::setWidgetVisible(Widget* widget, bool value) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    // Remembered for the next update, which compares visibility just around each widget's own
    // update and would miss this change. onVisibilityChanged runs even when the value is the same.
    if (widget->visible != value)
        visibilityChanged_ = true;
    widget->visible = value;
    widget->onVisibilityChanged();
    if (!value && widget == focused_) {
        focusVisible_ = 0;
        blurFocused();
    }
}

bool PlayerGUI::focusNext(bool backwards) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    if (widgets_.empty())
        return false;
    auto giveFocus = [this](Widget* next) {
        focusVisible_ = 1;
        if (next == focused_)
            return;
        blurFocused();
        focused_ = next;
        next->onFocus();
    };
    auto clearFocus = [this] {
        focusVisible_ = 1;
        blurFocused();
    };
    // Without a focus both directions start at the first candidate in registration order.
    if (!focused_) {
        for (Widget* widget : widgets_) {
            if (isFocusCandidate(widget)) {
                giveFocus(widget);
                return true;
            }
        }
        clearFocus();
        return false;
    }
    if (focused_->keepsTab)
        return false;
    const auto count = static_cast<std::ptrdiff_t>(widgets_.size());
    const auto found = std::find(widgets_.begin(), widgets_.end(), focused_);
    std::ptrdiff_t index = found == widgets_.end() ? 0 : found - widgets_.begin();
    const std::ptrdiff_t step = backwards ? -1 : 1;
    // The last of the count steps lands on the starting widget again, so a lone candidate keeps
    // the focus and the result is true.
    for (std::ptrdiff_t tested = 0; tested < count; ++tested) {
        // Adding count keeps the left side from going negative: from 0 backwards among 5 widgets,
        // (0 - 1 + 5) % 5 is 4.
        index = (index + step + count) % count;
        if (isFocusCandidate(widgets_[static_cast<std::size_t>(index)])) {
            giveFocus(widgets_[static_cast<std::size_t>(index)]);
            return true;
        }
    }
    clearFocus();
    return false;
}

void PlayerGUI::centerOn(Widget* widget, std::int32_t cx, std::int32_t cy) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    // 0 leaves the axis alone. For cy 100 and h 34, y becomes 83.
    if (cy != 0)
        widget->y = cy - widget->h / 2;
    if (cx != 0)
        widget->x = cx - widget->w / 2;
}

void PlayerGUI::runTask(const std::shared_ptr<TaskBase>& task) {
    // Takes no lock itself, but a task started from a mouse or key event runs while that event's
    // thread holds rootLock_.
    if (task)
        task->Execute(nullptr);
}

std::shared_ptr<GraphicsFont> PlayerGUI::getFont(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    if (const auto cached = fonts_.find(name); cached != fonts_.end())
        return cached->second;
    const FontSpec spec = PlayerGUIConstants::getFont(name);
    std::shared_ptr<GraphicsFont> font;
    if (AbstractTextService* service = context_.getTextService()) {
        std::shared_ptr<AbstractTextServiceFont> face(service->createFontFromMemory(
            spec.data, spec.size, false, spec.points, context_.getDpi(), spec.flags));
        if (face)
            font = std::make_shared<GraphicsFont>(std::move(face), context_.getScale());
    }
    // A null font is cached too, so a name that failed once is not tried again.
    fonts_.emplace(name, font);
    return font;
}

std::shared_ptr<AbstractSurface> PlayerGUI::getSurface(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    if (const auto cached = surfaces_.find(name); cached != surfaces_.end())
        return cached->second;
    const SurfaceSpec spec = PlayerGUIConstants::getSurface(name);
    std::shared_ptr<AbstractSurface> surface(loadMemory(&context_, spec.data, spec.size));
    surfaces_.emplace(name, surface);
    return surface;
}

void PlayerGUI::getSize(std::int32_t& width, std::int32_t& height) const {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    width = width_;
    height = height_;
}

Widget* PlayerGUI::focused() const {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    return focused_;
}

Widget* PlayerGUI::hovered() const {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    return hovered_;
}

Widget* PlayerGUI::captured() const {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    return captured_;
}

std::int32_t PlayerGUI::focusVisible() const {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    return focusVisible_;
}

std::int32_t PlayerGUI::mouseX() const {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    return mouseX_;
}

std::int32_t PlayerGUI::mouseY() const {
    std::lock_guard<std::recursive_mutex> lock(rootLock_);
    return mouseY_;
}

GUIBuildLock::GUIBuildLock(PlayerGUI& gui) : gui_(gui) {
    // The lock comes first, so the flag changes under it. When nested, the outer lock saves false
    // and the inner one true, so leaving the inner one puts true back.
    gui_.rootLock_.lock();
    previous_ = gui_.allowForeignThread_.exchange(true);
}

GUIBuildLock::~GUIBuildLock() {
    // Nested locks on one thread leave the flag as the outer one set it.
    gui_.allowForeignThread_ = previous_;
    gui_.rootLock_.unlock();
}
