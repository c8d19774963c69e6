#pragma once
// The render loop's frame cap and input mapping rules, kept apart from the window so that
// they are checked without a display.

#include <chrono>
#include <cstdint>

// How long to sleep after a frame that took `elapsedMs` so that at most maxFps frames are
// drawn per second: the rest of the period, whole milliseconds, nothing within 0.05 ms of
// the period (and nothing at all when maxFps is 0, which means no cap).
std::chrono::milliseconds frameSleep(double elapsedMs, std::uint32_t maxFps);

// The GUI's number of a GLFW mouse button (0 left, 1 middle, 2 right, 3, 4); -1 for the
// buttons the GUI does not know.
std::int32_t guiMouseButton(int glfwButton);
