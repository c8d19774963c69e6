#pragma once
// A real OpenGL window of the updater's size for tests that draw the toolkit and read the
// frame back (label xvfb; virtual_display.h starts an X server when there is none).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/glfw.h"
#include "graphics/graphics_context_opengl_glfw.h"

using Pixel = std::array<int, 3>;

// The frame's pixels, read once, rows from the top.
class Frame {
public:
    Frame(int width, int height, std::vector<std::uint8_t> rgba)
        : width_(width), height_(height), rgba_(std::move(rgba)) {}

    Pixel at(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }
    // Pixels in [x0, x1) x [y0, y1) brighter than `level` in every channel.
    int brightPixels(int x0, int y0, int x1, int y1, int level = 200) const;
    // Sum of all channels over the region.
    long long sum(int x0, int y0, int x1, int y1) const;
    bool writePng(const std::string& path) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgba_;
};

class GLScreen {
public:
    GLScreen(int width, int height);
    ~GLScreen();

    GLScreen(const GLScreen&) = delete;
    GLScreen& operator=(const GLScreen&) = delete;

    bool ok() const { return context_ != nullptr; }
    GraphicsContextOpenGLGLFW& context() { return *context_; }

    // Reads the back buffer after the frame has been flushed.
    Frame read() const;

private:
    GLFWwindow* window_ = nullptr;
    std::unique_ptr<GraphicsContextOpenGLGLFW> context_;
    int width_;
    int height_;
};

// True when each channel is within `tolerance` of the expected value.
bool near(const Pixel& actual, const Pixel& expected, int tolerance = 3);
