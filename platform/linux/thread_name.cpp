/*
 * Names a thread: the calling one through pthread, another one of this process through its comm
 * file under /proc.
 */
#include "platform/thread_name.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace platform {

// The kernel's thread id, the number /proc/self/task lists, not the pthread_t.
std::uint64_t currentThreadId() {
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}

void setThreadName(std::uint64_t threadId, std::string_view name) {
    const std::string shortName(name.substr(0, 15));  // the kernel keeps 15 characters
    if (threadId == currentThreadId()) {
        pthread_setname_np(pthread_self(), shortName.c_str());
        return;
    }
    std::ofstream comm("/proc/self/task/" + std::to_string(threadId) + "/comm");
    comm << shortName;
}

}  // namespace platform
