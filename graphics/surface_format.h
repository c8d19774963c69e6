#pragma once
// Pixel formats of surfaces and the description a surface is created from. The YUV formats
// are kept for the drawing stack's whole set; nothing in the updater draws them.

#include <cstdint>

enum SurfaceFormat : std::int32_t {
    kSurfaceFormatNone = 0,
    kSurfaceFormatAlpha = 1,
    kSurfaceFormatRGBA = 2,              // bytes R, G, B, A
    kSurfaceFormatBGRA = 3,              // bytes B, G, R, A
    kSurfaceFormatYUV420SemiPlanar = 4,  // Y plane, then U and V interleaved at half size
    kSurfaceFormatYUV420Planar = 5,      // Y, U and V planes, U and V at half size
    kSurfaceFormatYUV422Packed = 6,      // pixel pairs as bytes U, Y0, V, Y1
};

struct SurfaceDesc {
    std::int32_t format = kSurfaceFormatNone;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
