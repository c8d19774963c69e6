// Draws text and a rotating image in the application window for a few seconds, then prints
// how many frames the render loop drew in each second: first while the GUI reports changes
// every frame (the frame cap applies), then while it reports none (nothing is drawn).
//
// Usage: brumewell-graphics-demo [seconds per phase, default 2]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/abstract_surface.h"
#include "graphics/glfw.h"
#include "graphics/glfw_app_window.h"
#include "graphics/graphics_font.h"
#include "graphics/text_service.h"

namespace {

// The demo's content and its stopwatch: update decides from the frame time which phase is running,
// and render counts itself into the second it falls in. The constructor creates a surface and a
// font, so the context has to be initialised by then.
class DemoGui final : public GUIRoot {
public:
    DemoGui(AbstractGraphicsContext& context, GLFWwindow* window, double phaseSeconds)
        : window_(window), phaseSeconds_(phaseSeconds) {
        image_ = context.createSurface();
        image_->CreateSurface({kSurfaceFormatRGBA, 64, 64});
        PlaneImage pixels;
        pixels.initPlanes(kSurfaceFormatRGBA, 64, 64, PlaneImage::kAllocate);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Pixels are four bytes each in rows of 64 without padding, so pixel (2, 1) starts
                // at byte (64 + 2) * 4 = 264.
                std::uint8_t* p = pixels.planes[0].data + (y * 64 + x) * 4;
                const bool stripe = (x / 8) % 2 == 0;
                // The largest coordinate, 63, gives 252, so the gradient fits a byte without
                // wrapping.
                p[0] = static_cast<std::uint8_t>(x * 4);
                p[1] = static_cast<std::uint8_t>(stripe ? 200 : 60);
                p[2] = static_cast<std::uint8_t>(y * 4);
                p[3] = 255;
            }
        }
        // The region tells upload how much of the plane to copy; here it is the whole image.
        pixels.planes[0].regionWidth = 64;
        pixels.planes[0].regionHeight = 64;
        image_->upload(pixels, 0, 0);

        AbstractTextService* service = context.getTextService();
        std::shared_ptr<AbstractTextServiceFont> face(
            service->createFont("Inter", 18, context.getDpi(), 0));
        // Without the font face font_ stays null, and render then draws the image alone.
        if (face)
            font_ = std::make_unique<GraphicsFont>(face, context.getScale());
    }

    bool update(const GUIFrame& frame) override {
        time_ = frame.time;
        // The negative start value marks that no frame has been seen; the first frame's time
        // becomes zero for both phases.
        if (start_ < 0)
            start_ = frame.time;
        const double t = frame.time - start_;
        // With 2 seconds per phase, t = 1.9 reports a change, t = 3 reports none, and t = 4.1 asks
        // the window to close.
        if (t > 2 * phaseSeconds_) {
            glfwSetWindowShouldClose(window_, GLFW_TRUE);
            glfwPostEmptyEvent();  // the main loop waits for events
        }
        return t < phaseSeconds_;  // first phase: something changes every frame
    }

    void render(AbstractGraphicsContext& context) override {
        const double t = time_ - start_;
        const auto second = static_cast<std::size_t>(t);
        // Seconds in which nothing was drawn are filled with 0: if frames_ has two entries and the
        // next frame comes at t = 3.2, entry 2 becomes 0 and entry 3 counts the frame. Idle
        // seconds after the last frame get no entry.
        if (frames_.size() <= second)
            frames_.resize(second + 1, 0);
        ++frames_[second];

        context.setColor(0xFFFFFFFF);
        // The angle follows elapsed time, not the frame count, so the image turns at 1.5 radians a
        // second at any frame rate.
        image_->draw(250, 140, 140, 140, Rect{0, 0, 64, 64}, static_cast<float>(t * 1.5));
        if (!font_)
            return;
        const std::u32string title = U"Brumewell graphics demo";
        const std::u32string body =
            U"Text drawn from a glyph atlas, wrapped and centred in its box, next to an image "
            U"that turns.";
        context.setTextColor(0xFF40C0FF);
        context.drawText(title, 0, -1, font_.get(), 20, 20, 600, 40, 2);
        context.setTextColor(0xFFFFFFFF);
        context.drawText(body, 0, -1, font_.get(), 20, 300, 600, 80, 2);
    }

    bool mouseMoved(std::int32_t, std::int32_t) override { return false; }
    bool mouseButton(std::int32_t, bool) override { return false; }
    bool scrolled(double, double) override { return false; }
    bool keyEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { return false; }
    bool charEvent(std::uint32_t) override { return false; }
    void clearHovered() override {}

    const std::vector<int>& framesPerSecond() const { return frames_; }

private:
    GLFWwindow* window_;
    double phaseSeconds_;
    std::unique_ptr<AbstractSurface> image_;
    std::unique_ptr<GraphicsFont> font_;
    double start_ = -1;
    double time_ = 0;
    std::vector<int> frames_;
};

class DemoWindow final : public GLFWAppMainWindow {
public:
    explicit DemoWindow(double phaseSeconds) : phaseSeconds_(phaseSeconds) {}
    // Called here and not left to a base destructor, because by then the overrides and members of
    // this class would be gone.
    ~DemoWindow() override { closeSequence(); }

    std::shared_ptr<GUIRoot> createGui(AbstractGraphicsContext& context) override {
        demo = std::make_shared<DemoGui>(context, window(), phaseSeconds_);
        return demo;
    }
    // The GUI's surfaces and fonts must go while the OpenGL context is still current.
    void onDestroy() override {
        // The counts live in the GUI, so they are copied out before it is let go; main reads the
        // copy after the loop has ended.
        frames = demo->framesPerSecond();
        demo.reset();
    }

    std::shared_ptr<DemoGui> demo;
    std::vector<int> frames;

private:
    double phaseSeconds_;
};

}  // namespace

int main(int argc, char** argv) {
    // atof gives 0 for text that is not a number, and the window below then gets the default of 2
    // seconds, as it does for negative values.
    const double phaseSeconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (!glfwInit())
        return 1;
    int result = 0;
    {
        // The enclosing block destroys the window before glfwTerminate, after which no GLFW window
        // or context may be used.
        DemoWindow window(phaseSeconds > 0 ? phaseSeconds : 2.0);
        if (!window.create(640, 400, "Brumewell graphics demo", false, true)) {
            result = -1;
        } else {
            GLFWMessageThread::instance().run(&window);
            for (std::size_t second = 0; second < window.frames.size(); ++second) {
                // Entry n covers the time from n to n + 1 seconds: with 2 seconds per phase,
                // entries 0 and 1 are the busy ones.
                const bool busy = second < static_cast<std::size_t>(phaseSeconds);
                std::printf("second %zu (%s): %d frames\n", second,
                            busy ? "changing every frame" : "nothing changing",
                            window.frames[second]);
            }
        }
    }
    glfwTerminate();
    return result;
}
