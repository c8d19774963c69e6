#include "platform/write_errors.h"

#include <windows.h>

#include <cerrno>

namespace platform {

bool lastWriteFailedForRoom() {
    // The C runtime's write sets both: errno from its own table, the system's code beside it.
    const int error = errno;
    const DWORD system = GetLastError();
    return error == ENOSPC || system == ERROR_DISK_FULL || system == ERROR_HANDLE_DISK_FULL;
}

}  // namespace platform
