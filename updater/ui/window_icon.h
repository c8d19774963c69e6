#pragma once

struct GLFWwindow;

namespace updater {

// Gives the window the product's icon; leaves the default when the icon cannot be decoded.
void applyWindowIcon(GLFWwindow* window);

}  // namespace updater
