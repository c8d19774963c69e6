#pragma once
// Calls posted to a thread that runs them in order, and the main thread's message loop.
//
// Threads: post may be called from any thread; processPosted runs the calls on the calling
// thread (each window's queue on its render thread, the loop's queue on the main thread).
// The loop's run, mainWindow and quit belong to the main thread.

#include <functional>
#include <list>
#include <mutex>

class GLFWAppWindow;
class GLFWMessageLoop;

class GLFWMessageThread {
public:
    using Call = std::function<void()>;

    GLFWMessageThread() = default;
    GLFWMessageThread(const GLFWMessageThread&) = delete;
    GLFWMessageThread& operator=(const GLFWMessageThread&) = delete;

    // The process-wide message loop of the main thread, created on first use.
    static GLFWMessageLoop& instance();

    void post(Call call);
    // Runs the calls posted so far, in order; calls posted meanwhile wait for the next round.
    void processPosted();

protected:
    ~GLFWMessageThread() = default;

private:
    std::mutex mutex_;
    std::list<Call> calls_;
};

class GLFWMessageLoop final : public GLFWMessageThread {
public:
    // Runs the main thread's loop until `main`'s window should close or quit is set: posted
    // calls, then GLFW events (waiting until an event or a post, at most 100 ms per round;
    // whoever asks the window to close from another thread posts or calls
    // glfwPostEmptyEvent). Then runs the main
    // window's close sequence; the caller deletes the window afterwards.
    void run(GLFWAppWindow* main);

    GLFWAppWindow* mainWindow = nullptr;
    bool quit = false;
};
