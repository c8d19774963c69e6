#pragma once
// The GUI root: holds every live widget, lays them out against the window edges, draws them
// in z-order once per frame and decides which widget gets each input event.
//
// Threads and locks:
// - The window calls update and render on its render thread and the input operations on its
//   main thread, always with its guiLock held (guiLock is taken before rootLock).
// - rootLock (recursive) guards the widget list and the root's pointer state (hovered,
//   focused, captured, mouse position) and the font and surface caches. Every public
//   operation takes it, so a worker thread holding a GUIBuildLock sees a still root.
// - Widgets are constructed on the main thread (the root's creator until the first update,
//   then the thread running update) or inside a GUIBuildLock on any thread.
// - Tasks started by runTask run on the calling thread with rootLock held: long work must be
//   posted elsewhere by the task itself.
// - getSurface needs the OpenGL context current the first time a name is asked for (the
//   window's onCreated, or the render thread); later requests are served from the cache.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gui_root.h"
#include "gui/controls_painter.h"

class AbstractGraphicsContext;
class AbstractSurface;
class GraphicsFont;
class TaskBase;
class Widget;

class PlayerGUI final : public GUIRoot {
public:
    // GLFW's key codes and modifier bits that the root reacts to.
    static constexpr std::int32_t kKeySpace = 32;
    static constexpr std::int32_t kKeyEnter = 257;
    static constexpr std::int32_t kKeyTab = 258;
    static constexpr std::int32_t kModShift = 1;

    // The calling thread becomes the root's main thread.
    explicit PlayerGUI(AbstractGraphicsContext& context);
    ~PlayerGUI() override;

    PlayerGUI(const PlayerGUI&) = delete;
    PlayerGUI& operator=(const PlayerGUI&) = delete;

    // GUIRoot. update answers true when a frame drawn now would differ from the last one:
    // a visible widget changed, or a widget was shown or hidden.
    bool update(const GUIFrame& frame) override;
    void render(AbstractGraphicsContext& context) override;
    bool mouseMoved(std::int32_t x, std::int32_t y) override;
    bool mouseButton(std::int32_t button, bool pressed) override;
    bool scrolled(double dx, double dy) override;
    bool keyEvent(std::int32_t key, std::int32_t scancode, std::int32_t action,
                  std::int32_t mods) override;
    bool charEvent(std::uint32_t codepoint) override;
    void clearHovered() override;

    // Called by Widget's constructor and destructor.
    void addWidget(Widget* widget);
    void removeWidget(Widget* widget);
    // Throws "only main thread!" unless the caller may construct widgets now.
    void checkConstructionThread() const;

    void setCapture(Widget* widget);
    void setFocus(Widget* widget, std::int32_t focusVisible);
    void setWidgetEnabled(Widget* widget, bool value);
    void setWidgetVisible(Widget* widget, bool value);
    // Moves the focus to the next (or previous) focusable, visible and enabled widget in
    // registration order, wrapping around; true when a widget got the focus.
    bool focusNext(bool backwards);
    // Centres the widget on (cx, cy); a coordinate of 0 leaves that axis as it is.
    void centerOn(Widget* widget, std::int32_t cx, std::int32_t cy);

    // Runs the task and its follow-ups now, on the calling thread.
    void runTask(const std::shared_ptr<TaskBase>& task);

    // The theme's font or image of that name, created on first request and cached; null when
    // it cannot be created (and null from then on). Unknown names throw "bad".
    std::shared_ptr<GraphicsFont> getFont(const std::string& name);
    std::shared_ptr<AbstractSurface> getSurface(const std::string& name);

    // Logical size of the drawing area as of the last render.
    void getSize(std::int32_t& width, std::int32_t& height) const;

    Widget* focused() const;
    Widget* hovered() const;
    Widget* captured() const;
    std::int32_t focusVisible() const;
    std::int32_t mouseX() const;
    std::int32_t mouseY() const;

    ControlsPainter& painter() { return painter_; }
    AbstractGraphicsContext& context() { return context_; }
    std::recursive_mutex& rootLock() const { return rootLock_; }

private:
    friend class GUIBuildLock;

    Widget* widgetAt();
    void updateHovered(Widget* target);
    void refreshCursor();
    void blurFocused();

    AbstractGraphicsContext& context_;
    ControlsPainter painter_;

    mutable std::recursive_mutex rootLock_;
    std::vector<Widget*> widgets_;  // registration order
    std::map<std::string, std::shared_ptr<GraphicsFont>> fonts_;
    std::map<std::string, std::shared_ptr<AbstractSurface>> surfaces_;

    std::atomic<std::thread::id> mainThreadId_;
    std::atomic<bool> allowForeignThread_{false};

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t rawMouseX_ = -1;
    std::int32_t rawMouseY_ = -1;
    std::int32_t mouseX_ = -1;
    std::int32_t mouseY_ = -1;
    bool widgetsChanged_ = false;
    bool visibilityChanged_ = false;  // since the last update
    Widget* focused_ = nullptr;
    Widget* captured_ = nullptr;
    Widget* hovered_ = nullptr;
    std::int32_t focusVisible_ = 0;
};

// Held by code that builds a screen on a worker thread, for the whole construction: keeps
// render, update and other list changes out and lets widget constructors pass their thread
// check.
class GUIBuildLock {
public:
    explicit GUIBuildLock(PlayerGUI& gui);
    ~GUIBuildLock();

    GUIBuildLock(const GUIBuildLock&) = delete;
    GUIBuildLock& operator=(const GUIBuildLock&) = delete;

private:
    PlayerGUI& gui_;
    bool previous_;
};
