#include "platform/firewall.h"

#include "app/log.h"

// Linux has no per-application firewall: nothing to open.
void OpenFirewall() {
    LOG_INFO << "no per-application firewall on this system, nothing to add";
}
