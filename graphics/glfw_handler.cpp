/*
 * Routes a window's GLFW callbacks to the methods of one handler object. installCallbacks stores
 * the handler in the window's user pointer, and each captureless lambda gets it back through
 * handlerOf and forwards its arguments. The platform hook is installed last and hands native
 * messages to handleWin32Message. The handler must stay alive for as long as the window can
 * deliver events.
 */
#include "graphics/glfw_handler.h"

#include <cstdint>

#include "app/log.h"
#include "graphics/glfw.h"
#include "graphics/glfw_logger.h"

namespace {

glfwHandlerBase* handlerOf(GLFWwindow* window) {
    // The user pointer is a void*, so it must hold exactly the glfwHandlerBase* that
    // installCallbacks stores; a derived class's pointer may have a different address under
    // multiple inheritance.
    return static_cast<glfwHandlerBase*>(glfwGetWindowUserPointer(window));
}

}  // namespace

void glfwHandlerBase::installCallbacks(GLFWwindow* window) {
    // Set before the callbacks are registered, since each of them finds its handler through this
    // pointer.
    glfwSetWindowUserPointer(window, this);
    glfwSetWindowPosCallback(window,
                             [](GLFWwindow* w, int x, int y) { handlerOf(w)->onWindowPos(x, y); });
    glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int width, int height) {
        handlerOf(w)->onWindowSize(width, height);
    });
    glfwSetWindowCloseCallback(window, [](GLFWwindow* w) { handlerOf(w)->onClose(); });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { handlerOf(w)->onRefresh(); });
    glfwSetWindowFocusCallback(window,
                               [](GLFWwindow* w, int focused) { handlerOf(w)->onFocus(focused); });
    glfwSetWindowIconifyCallback(
        window, [](GLFWwindow* w, int iconified) { handlerOf(w)->onIconify(iconified); });
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
        handlerOf(w)->onMouseButton(button, action, mods);
    });
    glfwSetCursorPosCallback(
        window, [](GLFWwindow* w, double x, double y) { handlerOf(w)->onCursorPos(x, y); });
    glfwSetCursorEnterCallback(
        window, [](GLFWwindow* w, int entered) { handlerOf(w)->onCursorEnter(entered); });
    glfwSetScrollCallback(
        window, [](GLFWwindow* w, double dx, double dy) { handlerOf(w)->onScroll(dx, dy); });
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
        handlerOf(w)->onKey(key, scancode, action, mods);
    });
    glfwSetCharCallback(
        window, [](GLFWwindow* w, unsigned int codepoint) { handlerOf(w)->onChar(codepoint); });
    GLFWLogger::install();
    installPlatformHandler(window);
}

void glfwHandlerWin32::installPlatformHandler(GLFWwindow* window) {
    const std::int32_t error = hook_.install(
        window,
        [this](void* hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            return handleWin32Message(hwnd, message, wParam, lParam);
        });
    // A negative result is only logged: the GLFW callbacks are already in place and keep working
    // without the hook.
    if (error < 0)
        LOG_ERROR << "Error: " << error;
    previousWindowProc = hook_.previousProcedure();
}
