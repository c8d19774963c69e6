/*
 * Copies back buffer rectangles through a GLX extension. Display and drawable are fetched from the
 * current context on each call, while the entry point is looked up once and kept.
 */
#include "platform/back_buffer_parts.h"

#include <GL/glx.h>

#include <cstring>

namespace platform {
namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

// Mesa's sub-buffer copy. The loader hands out an entry for any name, so the extension
// string decides whether it may be called.
CopySubBuffer copySubBuffer() {
    static const auto copy = reinterpret_cast<CopySubBuffer>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    return copy;
}

bool hasExtension(const char* list, const char* name) {
    const std::size_t length = std::strlen(name);
    // Accepts whole space-separated names only, so a longer name that merely contains this one
    // does not count. The start test comes first so that at[-1] is never read before the list; a
    // null list gives false.
    for (const char* at = list; at && (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

}  // namespace

bool canShowBackBufferParts() {
    Display* display = glXGetCurrentDisplay();
    if (!display || !glXGetCurrentDrawable() || !copySubBuffer())
        return false;
    return hasExtension(glXQueryExtensionsString(display, DefaultScreen(display)),
                        "GLX_MESA_copy_sub_buffer");
}

void showBackBufferPart(int x, int y, int width, int height) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    // Without a current context this does nothing. The extension string is not consulted here, so
    // canShowBackBufferParts() must have answered true beforehand.
    if (display && drawable && copySubBuffer())
        copySubBuffer()(display, drawable, x, y, width, height);
}

}  // namespace platform
