#pragma once
// Firewall exceptions for the updater and the player. The caller holds a COMInitializer on
// its thread. Windows asks Windows Firewall; Linux has no per-application firewall, so both
// executables count as allowed there and nothing is ever added.

#include <filesystem>

#include "platform/firewall_backend.h"
#include "platform/hresult.h"

// allEnabled = the running executable and the player beside it are both allowed. A failed
// result means the check could not be made.
platform::HResult CheckFirewall(bool& allEnabled);

// Adds both exceptions; used by the elevated --firewall run.
void OpenFirewall();

// The same two operations for given executables over a given firewall.
platform::HResult CheckFirewall(platform::firewall::Backend& backend,
                                const std::filesystem::path& updaterPath,
                                const std::filesystem::path& playerPath, bool& allEnabled);
void OpenFirewall(platform::firewall::Backend& backend, const std::filesystem::path& updaterPath,
                  const std::filesystem::path& playerPath);
