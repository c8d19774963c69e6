#pragma once
// GLSL 110 fragment programs that turn YUV planes into RGB (BT.601, video range).

#include <cstdint>

// The program's source for a surface format, or null for formats drawn without one.
const char* yuvProgramSource(std::int32_t format);
