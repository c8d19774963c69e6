#pragma once
// Press, release, focus, keyboard and drag behaviour shared by the buttons. A button is
// activated as gui/activation.h says (a left click released over it, Space or Enter released
// while it has the focus); activation runs its command task through the GUI root.
//
// Threads: as Widget (under the root's lock).

#include <cstdint>
#include <memory>

#include "graphics/rect.h"
#include "gui/widget.h"

class TaskBase;

class ButtonCommon : public Widget {
public:
    explicit ButtonCommon(PlayerGUI& gui);

    void onFocus() override;
    void onBlur() override;
    bool onMouseMove(std::int32_t px, std::int32_t py) override;
    bool onMouseDown(std::int32_t button, std::int32_t px, std::int32_t py) override;
    bool onMouseUp(std::int32_t button, std::int32_t px, std::int32_t py) override;
    void onMouseEnter() override;
    void onMouseLeave() override;
    bool onKeyDown(std::int32_t key, std::int32_t scancode, std::int32_t mods) override;
    bool onKeyUp(std::int32_t key, std::int32_t scancode, std::int32_t mods) override;
    // Runs commandTask (and its follow-ups) on the calling thread.
    virtual void activate();

    void setCommand(std::shared_ptr<TaskBase> task) { commandTask = std::move(task); }
    // Position setters that also move the drag origin.
    void setX(std::int32_t value);
    void setY(std::int32_t value);

    std::int32_t homeX = 0;  // where a dragged button snaps back to
    std::int32_t homeY = 0;
    std::int32_t lastX = 0;  // pointer at press / last move
    std::int32_t lastY = 0;
    std::int32_t dragY = -1;  // drag origin, -1 until taken
    std::int32_t dragX = -1;
    bool activatedByMouse = false;
    bool clickable = true;
    bool draggable = false;
    bool snapToHome = false;
    bool pressed = false;
    bool hovered = false;
    Rect snapRect{-1, -1, -1, -1};  // a drag ending inside it snaps back home
    std::shared_ptr<TaskBase> commandTask;

protected:
    bool isCaptured() const;
};
