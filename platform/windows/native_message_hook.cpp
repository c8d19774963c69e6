#include "platform/native_message_hook.h"

#include <windows.h>

// GLFW's native-access function; its header is not on the cross-compiler's include path.
extern "C" HWND glfwGetWin32Window(GLFWwindow* window);

namespace {

constexpr wchar_t kHookProperty[] = L"BRUMEWELL";

LRESULT CALLBACK filteredWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* hook = static_cast<const platform::NativeMessageHook*>(GetPropW(hwnd, kHookProperty));
    if (!hook)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (hook->filter(hwnd, message, static_cast<std::uintptr_t>(wParam),
                     static_cast<std::intptr_t>(lParam)) != 0) {
        return CallWindowProcW(reinterpret_cast<WNDPROC>(hook->previousProcedure()), hwnd, message,
                               wParam, lParam);
    }
    return 0;
}

}  // namespace

namespace platform {

std::int32_t NativeMessageHook::install(GLFWwindow* window, Filter filter) {
    HWND hwnd = glfwGetWin32Window(window);
    if (!hwnd)
        return 0;
    filter_ = std::move(filter);
    SetLastError(0);
    previous_ = static_cast<std::intptr_t>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    const auto error = static_cast<std::int32_t>(GetLastError());
    // The property first: the replacement procedure may run as soon as it is installed.
    SetPropW(hwnd, kHookProperty, static_cast<HANDLE>(this));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(filteredWindowProc));
    return error;
}

}  // namespace platform
