#pragma once
// Firewall exceptions for the updater and the player. The caller holds a COMInitializer.

#include "platform/hresult.h"

// Adds both exceptions; used by the elevated --firewall run.
void OpenFirewall();
