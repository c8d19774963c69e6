#include "platform/firewall.h"

#include "app/log.h"

// Linux filters by port and address, never by program: both programs are always allowed, and
// there is nothing to add.
platform::HResult CheckFirewall(bool& allEnabled) {
    allEnabled = true;
    return platform::kOk;
}

void OpenFirewall() {
    LOG_INFO << "no per-application firewall on this system, nothing to add";
}
