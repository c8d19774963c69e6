#pragma once
// Logs GLFW's errors, except the clipboard failures that every Windows clipboard poll may
// report. Any thread (GLFW reports errors on the thread of the failed call).

#include <string>
#include <vector>

class GLFWLogger {
public:
    static GLFWLogger& instance();

    // Makes this logger GLFW's error callback. Called before glfwInit, so that the reason of
    // a failed initialisation is logged too.
    static void install();

    void log(int code, const char* text);

private:
    GLFWLogger();

    const std::vector<std::string> suppressed_;
};
