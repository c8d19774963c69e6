#pragma once
// The executable's own icon on a GLFW window, where the system keeps icons as resources.

struct GLFWwindow;

namespace platform {

// Sets icon resource 2 of the executable as the window class's large icon. False when the
// system has no such resource (then the caller sets pixels through GLFW) or it cannot load.
bool setNativeWindowIcon(GLFWwindow* window);

}  // namespace platform
