#include "platform/back_buffer_parts.h"

namespace platform {

// WGL has no copy of a part of the back buffer: every frame is drawn whole and swapped.
bool canShowBackBufferParts() {
    return false;
}

void showBackBufferPart(int, int, int, int) {}

}  // namespace platform
