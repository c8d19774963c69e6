#pragma once
// Showing parts of a window's back buffer without swapping buffers. After a swap the back
// buffer's pixels are undefined; after this copy they stay, so the next frame needs to draw
// only what changed.
//
// Both calls act on the OpenGL context current on the calling thread.

namespace platform {

// Whether the system offers the copy for the current context's window.
bool canShowBackBufferParts();

// Copies a rectangle of the back buffer to the window (device pixels, rows counted from
// the bottom as OpenGL counts them). Pending drawing is flushed first.
void showBackBufferPart(int x, int y, int width, int height);

}  // namespace platform
