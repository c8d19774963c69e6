#pragma once
// The one way graphics sources reach OpenGL: GLEW's header must come before any other GL
// header (GLFW's included), so every file includes this one first.

#include <GL/glew.h>
