/*
 * Passes the stored command to the GUI root, and succeeds even without one.
 */
#include "tasks/player_gui_task.h"

bool GUICommandTask::execute() {
    if (gui())
        gui()->onCommand(command_);
    return true;
}
