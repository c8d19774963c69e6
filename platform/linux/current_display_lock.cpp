#include "platform/current_display_lock.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

namespace platform {

// Xlib's own lock, which its calls on this thread take again (it nests) and another
// thread's calls wait for. Without XInitThreads it does nothing.
CurrentDisplayLock::CurrentDisplayLock() : display_(glXGetCurrentDisplay()) {
    if (display_)
        XLockDisplay(static_cast<Display*>(display_));
}

CurrentDisplayLock::~CurrentDisplayLock() {
    if (display_)
        XUnlockDisplay(static_cast<Display*>(display_));
}

}  // namespace platform
