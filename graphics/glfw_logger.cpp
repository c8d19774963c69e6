/*
 * Routes GLFW's error reports through one lazily created logger, which drops messages containing a
 * listed phrase and writes the rest to the error log.
 */
#include "graphics/glfw_logger.h"

#include "app/log.h"
#include "graphics/glfw.h"

GLFWLogger& GLFWLogger::instance() {
    static GLFWLogger logger;
    return logger;
}

void GLFWLogger::install() {
    glfwSetErrorCallback([](int code, const char* text) { instance().log(code, text); });
}

GLFWLogger::GLFWLogger()
    : suppressed_{"Win32: Failed to convert clipboard to string",
                  "Win32: Failed to open clipboard"} {}

void GLFWLogger::log(int code, const char* text) {
    // A null text becomes an empty string, since building a std::string from null is undefined.
    const std::string message = text ? text : "";
    for (const std::string& quiet : suppressed_) {
        if (message.find(quiet) != std::string::npos)
            return;
    }
    LOG_ERROR << "E GLFW[" << code << "] : " << message;
}
