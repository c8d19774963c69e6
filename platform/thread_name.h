#pragma once
// Thread identity for logs and debuggers. Callable from any thread.

#include <cstdint>
#include <string_view>

namespace platform {

// The operating system's id of the calling thread (gettid, GetCurrentThreadId).
std::uint64_t currentThreadId();

// Names the thread with the given operating-system id so that debuggers and process
// tools show it. Linux keeps the first 15 characters.
void setThreadName(std::uint64_t threadId, std::string_view name);

}  // namespace platform
