#pragma once
// GLSL 110 fragment programs that turn YUV planes into RGB (BT.601, video range).
// Kept for the planar formats the drawing stack offers; nothing in the updater draws them.

#include <cstdint>

// The program's source for a surface format, or null for formats drawn without one.
const char* yuvProgramSource(std::int32_t format);
