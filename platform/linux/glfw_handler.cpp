#include "platform/glfw_handler.h"

namespace platform {

// X11 delivers no messages that the window needs to filter: no hook.
void glfwHandlerWin32::installPlatformHandler(GLFWwindow*) {}

}  // namespace platform
