/*
 * Opens a window with a current OpenGL context, makes single-colour surfaces on it and reads the
 * drawn pixels back. Each construction step depends on the one before, and a failure returns early
 * with context_ still null, so a test must check ok() before it uses context(). Reads come from
 * the back buffer, so batched draws have to be flushed first.
 */
#include "gl_test_window.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "tests/support/virtual_display.h"

namespace {

void printGlfwError(int code, const char* text) {
    std::fprintf(stderr, "GLFW error %d: %s\n", code, text);
}

}  // namespace

GLTestWindow::GLTestWindow(int width, int height) : width_(width), height_(height) {
    if (!virtual_display::ensure())
        return;
    glfwSetErrorCallback(printGlfwError);
    if (!glfwInit())
        return;
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    window_ = glfwCreateWindow(width, height, "graphics test", nullptr, nullptr);
    if (!window_)
        return;
    glfwMakeContextCurrent(window_);
    context_ = std::make_unique<CountingContext>(window_);
    context_->prepareBatch();
}

GLTestWindow::~GLTestWindow() {
    // The context was built on window_, so it is released while the window still exists; left to
    // member destruction it would outlive the window.
    context_.reset();
    if (window_)
        glfwDestroyWindow(window_);
    glfwTerminate();
}

std::unique_ptr<AbstractSurface> GLTestWindow::solidSurface(std::uint32_t color, int width,
                                                            int height) {
    std::unique_ptr<AbstractSurface> surface(context_->createSurface());
    surface->CreateSurface({kSurfaceFormatRGBA, width, height});
    PlaneImage image;
    image.initPlanes(kSurfaceFormatRGBA, width, height, PlaneImage::kAllocateZeroed);
    std::uint8_t* bytes = image.planes[0].data;
    for (int i = 0; i < width * height; ++i) {
        for (int channel = 0; channel < 4; ++channel) {
            // Takes the lowest byte first, so 0xFF0000FF is stored as 255, 0, 0, 255: opaque red.
            bytes[i * 4 + channel] = static_cast<std::uint8_t>(color >> (8 * channel));
        }
    }
    surface->upload(image, 0, 0);
    return surface;
}

Pixel GLTestWindow::pixel(int x, int y) const {
    std::uint8_t rgba[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL counts rows from the bottom: in a window 160 high, y = 0 reads row 159.
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

std::vector<std::uint8_t> GLTestWindow::pixels() const {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) * height_ * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

bool near(const Pixel& actual, const Pixel& expected, int tolerance) {
    for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(actual[channel] - expected[channel]) > tolerance)
            return false;
    }
    return true;
}
