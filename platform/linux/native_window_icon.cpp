#include "platform/native_window_icon.h"

namespace platform {

bool setNativeWindowIcon(GLFWwindow*) {
    return false;  // no icon resources: the window manager takes pixels from GLFW
}

}  // namespace platform
