#pragma once
// Firewall exceptions for the updater and the player: are both programs allowed through, and
// letting them through. Windows asks Windows Firewall (each call takes COM for its own
// thread while it runs); Linux has no per-application firewall, so both executables count as
// allowed there and nothing is ever added.

#include "platform/hresult.h"

namespace platform {

// allEnabled = the running executable and the player beside it are both allowed. A failed
// result means the check could not be made.
HResult CheckFirewall(bool& allEnabled);

// Adds both exceptions; used by the elevated --firewall run.
void OpenFirewall();

}  // namespace platform
