/*
 * Tries the platform's own icon first; if that reports false, decodes two embedded PNGs and hands
 * GLFW whichever succeeded, so one bad image does not cost the other.
 */
#include "updater/ui/window_icon.h"

#include <png.h>

#include <vector>

#include "graphics/glfw.h"
#include "platform/native_window_icon.h"
#include "updater/ui/icon_assets.h"

namespace updater {
namespace {

// One embedded PNG as RGBA pixels for GLFW.
struct DecodedIcon {
    std::vector<unsigned char> pixels;
    GLFWimage image{};
};

bool decode(const std::uint8_t* bytes, std::size_t size, DecodedIcon& icon) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, size))
        return false;
    // Set before PNG_IMAGE_SIZE, which computes from it: a 32 by 32 image needs 32 * 32 * 4 = 4096
    // bytes.
    png.format = PNG_FORMAT_RGBA;
    icon.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, icon.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    icon.image = {static_cast<int>(png.width), static_cast<int>(png.height), icon.pixels.data()};
    return true;
}

}  // namespace

void applyWindowIcon(GLFWwindow* window) {
    if (platform::setNativeWindowIcon(window))
        return;
    // Both live to the end of the function because images holds only pointers into their pixel
    // buffers, which GLFW reads in the final call.
    DecodedIcon small, large;
    std::vector<GLFWimage> images;
    if (decode(icon_assets::kIcon32Png, icon_assets::kIcon32PngSize, small))
        images.push_back(small.image);
    if (decode(icon_assets::kIcon64Png, icon_assets::kIcon64PngSize, large))
        images.push_back(large.image);
    if (window && !images.empty())
        glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
}

}  // namespace updater
