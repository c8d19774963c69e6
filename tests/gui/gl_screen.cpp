/*
 * Opens a real OpenGL window and turns what was drawn in it into a Frame that tests can probe by
 * pixel or region. The GLScreen constructor stops at the first step that fails and leaves the
 * context null, which ok() reports, so a caller must check ok() before using context() or read().
 * Drawing goes through the context and has to be flushed before read() copies the back buffer and
 * flips its rows to start at the top. The Frame is an independent copy that later drawing does not
 * change.
 */
#include "gl_screen.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "graphics/gl.h"
#include "tests/support/virtual_display.h"

namespace {

void printGlfwError(int code, const char* text) {
    std::fprintf(stderr, "GLFW error %d: %s\n", code, text);
}

}  // namespace

// Four bytes per pixel, rows from the top: in a frame 860 wide, (10, 2) starts at (2 * 860 + 10) *
// 4 = 6920. Alpha is dropped. x and y must lie inside the frame, as the index is not checked.
Pixel Frame::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {rgba_[i], rgba_[i + 1], rgba_[i + 2]};
}

int Frame::brightPixels(int x0, int y0, int x1, int y1, int level) const {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Pixel p = at(x, y);
            // Strictly brighter in all three channels: at level 200 a pixel of (200, 255, 255)
            // does not count.
            if (p[0] > level && p[1] > level && p[2] > level)
                ++count;
        }
    }
    return count;
}

long long Frame::sum(int x0, int y0, int x1, int y1) const {
    long long total = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Pixel p = at(x, y);
            total += p[0] + p[1] + p[2];
        }
    }
    return total;
}

bool Frame::writePng(const std::string& path) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGBA;
    // The window is opaque: write it so.
    std::vector<std::uint8_t> opaque = rgba_;
    for (std::size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    // A row stride of 0 tells libpng that the rows are tightly packed. The result is nonzero on
    // success.
    return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

GLScreen::GLScreen(int width, int height) : width_(width), height_(height) {
    if (!virtual_display::ensure())
        return;
    // Set before glfwInit so that errors during the initialisation are printed too.
    glfwSetErrorCallback(printGlfwError);
    if (!glfwInit())
        return;
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    window_ = glfwCreateWindow(width, height, "gui test", nullptr, nullptr);
    if (!window_)
        return;
    // The OpenGL context must be current on this thread before the graphics context makes any GL
    // calls.
    glfwMakeContextCurrent(window_);
    context_ = std::make_unique<GraphicsContextOpenGLGLFW>(window_);
    context_->prepareBatch();
}

// The order matters: the graphics context goes first, while its window still exists, then the
// window, and GLFW last. After a constructor that stopped early the missing parts are skipped.
GLScreen::~GLScreen() {
    context_.reset();
    if (window_)
        glfwDestroyWindow(window_);
    glfwTerminate();
}

Frame GLScreen::read() const {
    std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(width_) * height_ * 4);
    // The frame is read before any swap, as the back buffer's content is undefined after one.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> rgba(bottomUp.size());
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    // OpenGL delivers the bottom row first. With a height of 545, row 0 of the result comes from
    // row 544 of the data read.
    for (int y = 0; y < height_; ++y) {
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>((height_ - 1 - y) * row), row,
                    rgba.begin() + static_cast<std::ptrdiff_t>(y * row));
    }
    return {width_, height_, std::move(rgba)};
}

bool near(const Pixel& actual, const Pixel& expected, int tolerance) {
    for (int channel = 0; channel < 3; ++channel) {
        // The tolerance is inclusive: with 3, a difference of 3 passes and 4 fails.
        if (std::abs(actual[channel] - expected[channel]) > tolerance)
            return false;
    }
    return true;
}
