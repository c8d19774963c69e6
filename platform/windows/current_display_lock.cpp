#include "platform/current_display_lock.h"

namespace platform {

// Each Windows thread has its own message queue: there is no shared connection to hold.
CurrentDisplayLock::CurrentDisplayLock() = default;

CurrentDisplayLock::~CurrentDisplayLock() = default;

}  // namespace platform
