#include "platform/thread_name.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

constexpr DWORD kSetThreadNameException = 0x406D1388;

}  // namespace

std::uint64_t currentThreadId() {
    return GetCurrentThreadId();
}

// The debugger convention: a software exception that an attached debugger reads and
// continues. Without a debugger nobody would handle it, so it is raised only with one.
void setThreadName(std::uint64_t threadId, std::string_view name) {
    if (!IsDebuggerPresent())
        return;
    const std::string text(name);
    const ULONG_PTR arguments[4] = {0x1000, reinterpret_cast<ULONG_PTR>(text.c_str()),
                                    static_cast<ULONG_PTR>(threadId), 0};
    RaiseException(kSetThreadNameException, 0, 4, arguments);
}

}  // namespace platform
