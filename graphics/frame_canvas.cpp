/*
 * Keeps a frame's pixels in a renderbuffer attached to a framebuffer object. The caller binds the
 * canvas, draws, then calls present to copy it to the window. The OpenGL objects are made on the
 * first bind and again after a change of size, and a failure to make them is remembered.
 */
#include "graphics/frame_canvas.h"

#include "app/log.h"

FrameCanvas::~FrameCanvas() {
    release();
}

bool FrameCanvas::isSupported() {
    // These entry points are loaded at run time and are null where the driver lacks them, so
    // calling one unchecked would crash.
    return glGenFramebuffers != nullptr && glBindFramebuffer != nullptr &&
           glFramebufferRenderbuffer != nullptr && glCheckFramebufferStatus != nullptr &&
           glBlitFramebuffer != nullptr && glGenRenderbuffers != nullptr &&
           glBindRenderbuffer != nullptr && glRenderbufferStorage != nullptr &&
           glDeleteFramebuffers != nullptr && glDeleteRenderbuffers != nullptr;
}

void FrameCanvas::release() {
    if (framebuffer_) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
    }
    if (colour_)
        glDeleteRenderbuffers(1, &colour_);
    // Zeroed names make a second release do nothing and tell bind to create the objects again.
    framebuffer_ = 0;
    colour_ = 0;
    width_ = 0;
    height_ = 0;
}

bool FrameCanvas::bind(std::int32_t width, std::int32_t height, bool& fresh) {
    fresh = false;
    if (failed_ || width <= 0 || height <= 0)
        return false;
    // Storage has a fixed size, so a resize discards the old pixels and takes the creation path
    // below, which reports the canvas as fresh.
    if (framebuffer_ && (width != width_ || height != height_))
        release();
    if (!framebuffer_) {
        if (!isSupported()) {
            failed_ = true;
            return false;
        }
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            LOG_WARNING << "no offscreen frame buffer: every frame is drawn whole";
            release();
            // Nothing resets this flag, so later calls return false at once instead of trying and
            // logging every frame. release has already made the window the target again.
            failed_ = true;
            return false;
        }
        width_ = width;
        height_ = height;
        fresh = true;
        return true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return true;
}

void FrameCanvas::present() {
    if (!framebuffer_)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and target rectangles are equal, so pixels are copied one to one without scaling.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
