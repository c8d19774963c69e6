#pragma once
// Logs GLFW's errors, except the clipboard failures that every Windows clipboard poll may
// report. Any thread (GLFW reports errors on the thread of the failed call).

#include <string>
#include <vector>

class GLFWLogger {
public:
    static GLFWLogger& instance();

    void log(int code, const char* text);

private:
    GLFWLogger();

    const std::vector<std::string> suppressed_;
};
