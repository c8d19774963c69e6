#pragma once
// GLFW without its own OpenGL header: GL comes from GLEW (graphics/gl.h) only.

#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE
#endif
#include <GLFW/glfw3.h>
