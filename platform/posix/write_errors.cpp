#include "platform/write_errors.h"

#include <cerrno>

namespace platform {

bool lastWriteFailedForRoom() {
    const int error = errno;
    return error == ENOSPC || error == EDQUOT;
}

}  // namespace platform
