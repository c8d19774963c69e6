#pragma once
// A window's native messages, seen before the windowing library sees them. On Windows the
// window procedure is replaced and the window carries a pointer to the hook as its property
// "BRUMEWELL"; X11 delivers no message a window needs to filter, so elsewhere nothing is
// installed and the filter is never called.
//
// Threads: the main thread only (the system calls the procedure from its message dispatch
// there). Lifetime: the hook outlives the window it is installed on.

#include <cstdint>
#include <functional>

struct GLFWwindow;

namespace platform {

class NativeMessageHook {
public:
    // Nonzero lets the previous window procedure handle the message; 0 consumes it.
    using Filter = std::function<int(void* nativeWindow, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam)>;

    NativeMessageHook() = default;
    NativeMessageHook(const NativeMessageHook&) = delete;
    NativeMessageHook& operator=(const NativeMessageHook&) = delete;

    // Puts filter in front of the window's procedure. Answers the error the system reported
    // while reading the procedure it replaces (the hook is installed anyway), 0 without one.
    std::int32_t install(GLFWwindow* window, Filter filter);

    // The procedure the hook replaced (a WNDPROC), 0 without one.
    std::intptr_t previousProcedure() const { return previous_; }

    int filter(void* nativeWindow, std::uint32_t message, std::uintptr_t wParam,
               std::intptr_t lParam) const {
        return filter_(nativeWindow, message, wParam, lParam);
    }

private:
    Filter filter_;
    std::intptr_t previous_ = 0;
};

}  // namespace platform
