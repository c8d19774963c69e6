#include "graphics/yuv_programs.h"

#include "graphics/surface_format.h"

namespace {

// Shared by all three: Y' = Y - 1/16, U' = U - 1/2, V' = V - 1/2.
#define BRUMEWELL_YUV_TO_RGB                               \
    "vec3 yuvToRgb(float y, float u, float v) {\n"         \
    "    y -= 0.0625; u -= 0.5; v -= 0.5;\n"               \
    "    return vec3(1.164 * y + 1.596 * v,\n"             \
    "                1.164 * y - 0.391 * u - 0.813 * v,\n" \
    "                1.164 * y + 2.018 * u);\n"            \
    "}\n"

const char kPlanar[] =
    "#version 110\n"
    "uniform sampler2D texy;\n"
    "uniform sampler2D texu;\n"
    "uniform sampler2D texv;\n" BRUMEWELL_YUV_TO_RGB
    "void main() {\n"
    "    vec2 t = gl_TexCoord[0].st;\n"
    "    gl_FragColor = vec4(yuvToRgb(texture2D(texy, t).r, texture2D(texu, t).r,\n"
    "                                 texture2D(texv, t).r), 1.0);\n"
    "}\n";

const char kSemiPlanar[] =
    "#version 110\n"
    "uniform sampler2D texy;\n"
    "uniform sampler2D texuv;\n" BRUMEWELL_YUV_TO_RGB
    "void main() {\n"
    "    vec2 t = gl_TexCoord[0].st;\n"
    "    vec4 uv = texture2D(texuv, t);\n"
    "    gl_FragColor = vec4(yuvToRgb(texture2D(texy, t).r, uv.r, uv.a), 1.0);\n"
    "}\n";

// Each texel holds a pixel pair, read as b = U, g = Y0, r = V, a = Y1. The luma of the left
// half of a pair interpolates Y0 to Y1, of the right half Y1 to the next pair's Y0.
const char kPacked[] =
    "#version 110\n"
    "uniform sampler2D texy;\n"
    "uniform vec2 stepxy;\n" BRUMEWELL_YUV_TO_RGB
    "void main() {\n"
    "    vec2 t = gl_TexCoord[0].st;\n"
    "    float f = fract(t.x / stepxy.x);\n"
    "    vec4 p1 = texture2D(texy, vec2(t.x + (0.5 - f) * stepxy.x, t.y));\n"
    "    vec4 p2 = texture2D(texy, vec2(t.x + (1.5 - f) * stepxy.x, t.y));\n"
    "    float left = mix(p1.g, p1.a, 2.0 * f);\n"
    "    float right = mix(p1.a, p2.g, 2.0 * f - 1.0);\n"
    "    float y = mix(left, right, step(0.5, f));\n"
    "    vec2 uv = mix(vec2(p1.b, p1.r), vec2(p2.b, p2.r), f);\n"
    "    gl_FragColor = vec4(yuvToRgb(y, uv.x, uv.y), 1.0);\n"
    "}\n";

#undef BRUMEWELL_YUV_TO_RGB

}  // namespace

const char* yuvProgramSource(std::int32_t format) {
    switch (format) {
        case kSurfaceFormatYUV420SemiPlanar:
            return kSemiPlanar;
        case kSurfaceFormatYUV420Planar:
            return kPlanar;
        case kSurfaceFormatYUV422Packed:
            return kPacked;
        default:
            return nullptr;
    }
}
