#pragma once
// Tasks that the GUI runs on its own thread, and the command path from a button to the window.

#include <cstdint>

#include "tasks/task_base.h"

// The window's receiver of GUI commands.
class PlayerGUICommandHandler {
public:
    virtual void handleCommand(std::int32_t command) = 0;

protected:
    ~PlayerGUICommandHandler() = default;
};

// What a GUI task may ask of the GUI root (implemented by PlayerGUI).
class PlayerGUIBase {
public:
    virtual void onCommand(std::int32_t command) = 0;

protected:
    ~PlayerGUIBase() = default;
};

class PlayerGUITask : public TaskBase {
public:
    // Set by the GUI root just before it runs the task.
    void setGui(PlayerGUIBase* gui) { gui_ = gui; }
    PlayerGUIBase* gui() const { return gui_; }

private:
    PlayerGUIBase* gui_ = nullptr;
};

// Delivers a command to the GUI root's handler when run.
class GUICommandTask final : public PlayerGUITask {
public:
    explicit GUICommandTask(std::int32_t command) : command_(command) {}

    PlayerGUITask* asPlayerGUITask() override { return this; }
    bool execute() override;

private:
    std::int32_t command_;
};
