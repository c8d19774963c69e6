#pragma once
// Receivers of a GLFW window's callbacks, and the native message hook in front of them.
//
// Threads: every operation runs on the main thread (GLFW calls back from its event
// processing there).

#include <cstdint>

#include "platform/native_message_hook.h"

struct GLFWwindow;

class glfwHandlerBase {
public:
    virtual ~glfwHandlerBase() = default;

    // Hooks the native window where the system needs it; the base does nothing.
    virtual void installPlatformHandler(GLFWwindow*) {}

    // The results tell whether the GUI used the event (GLFW ignores them).
    virtual bool onCursorPos(double x, double y) = 0;
    virtual bool onMouseButton(int button, int action, int mods) = 0;
    virtual bool onScroll(double dx, double dy) = 0;
    virtual bool onKey(int key, int scancode, int action, int mods) = 0;
    virtual bool onChar(unsigned int codepoint) = 0;
    virtual bool onClose() = 0;
    virtual void onRefresh() = 0;
    virtual void onFocus(int focused) = 0;
    virtual void onWindowPos(int x, int y) = 0;
    virtual void onWindowSize(int width, int height) = 0;
    virtual void onIconify(int iconified) = 0;
    virtual void onCursorEnter(int entered) = 0;

    // Makes this object the window's user pointer, registers every window callback and the
    // process-wide error callback, then installPlatformHandler(window).
    void installCallbacks(GLFWwindow* window);
};

// A derived window sees each native message first where the system has them (Windows);
// elsewhere handleWin32Message is never called. The hook is a member, so it outlives the
// window, which the derived window destroys before its bases go.
class glfwHandlerWin32 : public glfwHandlerBase {
public:
    void installPlatformHandler(GLFWwindow* window) override;

    // Nonzero lets the previous window procedure handle the message; 0 consumes it.
    virtual int handleWin32Message(void* hwnd, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam) {
        (void)hwnd;
        (void)message;
        (void)wParam;
        (void)lParam;
        return -1;
    }

    // The window procedure that was in place before the hook (a WNDPROC), 0 without one.
    std::intptr_t previousWindowProc = 0;

private:
    platform::NativeMessageHook hook_;
};
