#pragma once

struct GLFWwindow;

namespace updater {

// Gives the window the product's icon: the executable's icon resource where the system has
// one, else the embedded pixels; leaves the default when neither can be used.
void applyWindowIcon(GLFWwindow* window);

}  // namespace updater
