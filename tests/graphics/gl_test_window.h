#pragma once
// A real OpenGL window for tests that read pixels back (run under Xvfb): a GLFW window with
// its context current on the test thread and a graphics context that counts its draws.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/abstract_surface.h"
#include "graphics/glfw.h"
#include "graphics/graphics_context_opengl_glfw.h"

class CountingContext final : public GraphicsContextOpenGLGLFW {
public:
    using GraphicsContextOpenGLGLFW::GraphicsContextOpenGLGLFW;

    bool drawIndexed(std::int32_t firstIndex, std::int32_t indexCount, std::int32_t vertexCount,
                     std::int32_t firstVertex) override {
        ++draws;
        return GraphicsContextOpenGLGLFW::drawIndexed(firstIndex, indexCount, vertexCount,
                                                      firstVertex);
    }

    // Pretend weaker hardware.
    void limitTextureSize(std::int32_t size) { maxTextureSize_ = size; }
    void withoutMultitexture() { features_.multitexture = false; }

    int draws = 0;
};

using Pixel = std::array<int, 4>;

class GLTestWindow {
public:
    explicit GLTestWindow(int width = 160, int height = 160);
    ~GLTestWindow();

    GLTestWindow(const GLTestWindow&) = delete;
    GLTestWindow& operator=(const GLTestWindow&) = delete;

    bool ok() const { return context_ != nullptr; }
    CountingContext& context() { return *context_; }
    GLFWwindow* window() const { return window_; }

    // A surface of one colour (0xAABBGGRR) of the given size.
    std::unique_ptr<AbstractSurface> solidSurface(std::uint32_t color, int width = 2,
                                                  int height = 2);
    // RGBA of the back buffer at (x, y), y counted from the top.
    Pixel pixel(int x, int y) const;
    // The whole back buffer, RGBA rows from the bottom.
    std::vector<std::uint8_t> pixels() const;

private:
    GLFWwindow* window_ = nullptr;
    std::unique_ptr<CountingContext> context_;
    int width_;
    int height_;
};

// True when each channel is within `tolerance` of the expected value (alpha ignored).
bool near(const Pixel& actual, const Pixel& expected, int tolerance = 3);
