/*
 * Plain arithmetic and a lookup with no shared state, so both functions can be called from any
 * thread.
 */
#include "graphics/frame_pacing.h"

std::chrono::milliseconds frameSleep(double elapsedMs, std::uint32_t maxFps) {
    if (maxFps == 0)
        return std::chrono::milliseconds(0);
    const double period = 1000.0 / maxFps;
    if (period - 0.05 <= elapsedMs)
        return std::chrono::milliseconds(0);
    // Both conversions round down, so the requested sleep never exceeds the rest of the period: at
    // 120 fps after 3 ms, 5333 microseconds become 5 ms.
    const auto micros = static_cast<std::int64_t>((period - elapsedMs) * 1000.0);
    return std::chrono::milliseconds(micros / 1000);
}

std::int32_t guiMouseButton(int glfwButton) {
    switch (glfwButton) {
        case 0:
            return 0;
        case 1:
            return 2;  // GLFW's right button
        case 2:
            return 1;  // GLFW's middle button
        case 3:
            return 3;
        case 4:
            return 4;
        default:
            return -1;
    }
}
