#include "platform/native_window_icon.h"

#include <windows.h>

// GLFW's native-access function; its header is not on the cross-compiler's include path.
extern "C" HWND glfwGetWin32Window(GLFWwindow* window);

namespace platform {

bool setNativeWindowIcon(GLFWwindow* window) {
    HWND hwnd = window ? glfwGetWin32Window(window) : nullptr;
    if (!hwnd)
        return false;
    // Resource 2 is the application icon group, compiled in from client/player-glfw/*.rc.
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2));
    if (!icon)
        return false;
    // GCL_HICON is the 32-bit name; the pointer-sized form is the one a 64-bit build has.
    SetClassLongPtrW(hwnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
    return true;
}

}  // namespace platform
