#include "platform/firewall.h"

#include "app/log.h"

namespace platform {

// Linux filters by port and address, never by program: both programs are always allowed, and
// there is nothing to add.
HResult CheckFirewall(bool& allEnabled) {
    allEnabled = true;
    return kOk;
}

void OpenFirewall() {
    LOG_INFO << "no per-application firewall on this system, nothing to add";
}

}  // namespace platform
