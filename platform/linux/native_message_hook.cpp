#include "platform/native_message_hook.h"

namespace platform {

// X11 delivers no messages that the window needs to filter: no hook.
std::int32_t NativeMessageHook::install(GLFWwindow*, Filter) {
    return 0;
}

}  // namespace platform
