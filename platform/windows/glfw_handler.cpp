#include "platform/glfw_handler.h"

#include <windows.h>

#include "app/log.h"

// GLFW's native-access function; its header is not on the cross-compiler's include path.
extern "C" HWND glfwGetWin32Window(GLFWwindow* window);

namespace {

constexpr wchar_t kHandlerProperty[] = L"BRUMEWELL";

LRESULT CALLBACK filteredWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* handler = static_cast<platform::glfwHandlerWin32*>(GetPropW(hwnd, kHandlerProperty));
    if (!handler)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (handler->handleWin32Message(hwnd, message, static_cast<std::uintptr_t>(wParam),
                                    static_cast<std::intptr_t>(lParam)) != 0) {
        return CallWindowProcW(reinterpret_cast<WNDPROC>(handler->previousWindowProc), hwnd,
                               message, wParam, lParam);
    }
    return 0;
}

}  // namespace

namespace platform {

void glfwHandlerWin32::installPlatformHandler(GLFWwindow* window) {
    HWND hwnd = glfwGetWin32Window(window);
    if (!hwnd)
        return;
    SetLastError(0);
    previousWindowProc = static_cast<std::intptr_t>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    const auto error = static_cast<std::int32_t>(GetLastError());
    if (error < 0)
        LOG_ERROR << "Error: " << error;
    // The property first: the replacement procedure may run as soon as it is installed.
    SetPropW(hwnd, kHandlerProperty, static_cast<HANDLE>(this));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(filteredWindowProc));
}

}  // namespace platform
