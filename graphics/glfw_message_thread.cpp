#include "graphics/glfw_message_thread.h"

#include "graphics/glfw.h"
#include "graphics/glfw_app_window.h"

namespace {

constexpr double kEventWaitSeconds = 0.1;

}  // namespace

GLFWMessageLoop& GLFWMessageThread::instance() {
    static GLFWMessageLoop loop;
    return loop;
}

void GLFWMessageThread::post(Call call) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // The main loop sleeps in GLFW's event wait: wake it for the call.
    if (this == &instance())
        glfwPostEmptyEvent();
}

void GLFWMessageThread::processPosted() {
    std::list<Call> calls;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls.swap(calls_);
    }
    for (Call& call : calls)
        call();
}

void GLFWMessageLoop::run(GLFWAppWindow* main) {
    quit = false;
    mainWindow = main;
    if (!main || !main->window())
        return;  // a window whose init failed has nothing to run
    while (!glfwWindowShouldClose(main->window())) {
        processPosted();
        // Input, a posted call (post wakes it) and a close request (requestClose wakes it)
        // end the wait at once; the timeout is only a safety net. A 1 ms wait woke the idle
        // process a thousand times a second.
        glfwWaitEventsTimeout(kEventWaitSeconds);
        // Leave before the closed window is looked at again.
        if (quit)
            break;
    }
    // Closed here, outside GLFW's callbacks and while the derived window is still whole:
    // its render thread may call its hooks until it is joined.
    main->closeSequence();
}
