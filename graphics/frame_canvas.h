#pragma once
// An offscreen colour buffer that frames are drawn into and then copied to the window. What
// a window's back buffer holds after a swap is undefined, so only a buffer of our own keeps
// the last frame's pixels for a frame that redraws a part of the window.
//
// Every call needs the owning context's OpenGL context current on the calling thread.

#include <cstdint>

#include "graphics/gl.h"
#include "graphics/opengl_object.h"

class FrameCanvas : public OpenGLObject {
public:
    using OpenGLObject::OpenGLObject;
    ~FrameCanvas();

    FrameCanvas(const FrameCanvas&) = delete;
    FrameCanvas& operator=(const FrameCanvas&) = delete;

    // Whether the driver offers frame buffer objects and their copy.
    static bool isSupported();

    // Makes the canvas, width x height, the target of drawing. False when it cannot be made
    // (the caller draws to the window directly); `fresh` tells that its pixels are undefined
    // (made or resized just now).
    bool bind(std::int32_t width, std::int32_t height, bool& fresh);

    // Copies the canvas to the window's back buffer, which becomes the target again.
    void present();

    // Deletes the OpenGL objects; the next bind makes them again.
    void release();

private:
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool failed_ = false;
};
