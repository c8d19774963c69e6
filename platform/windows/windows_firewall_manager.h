#pragma once
// The current profile of the system firewall and its authorised applications. One manager
// lives for one check or one registration, on one thread that holds a COMInitializer
// (platform/windows/firewall.cpp takes one around each call).

#include <filesystem>
#include <memory>
#include <string>

#include "platform/hresult.h"
#include "platform/windows/firewall_backend.h"

namespace platform {

class WindowsFirewallManager {
public:
    // The backend must outlive the manager.
    explicit WindowsFirewallManager(firewall::Backend& backend);
    ~WindowsFirewallManager();

    WindowsFirewallManager(const WindowsFirewallManager&) = delete;
    WindowsFirewallManager& operator=(const WindowsFirewallManager&) = delete;

    // Obtains the local policy's current profile.
    HResult init();

    // enabled = an authorised application with exactly this image path exists and is enabled.
    HResult isAppEnabled(const std::filesystem::path& imagePath, bool& enabled);

    // Makes sure the image path is an enabled authorised application, adding it under name.
    HResult addApp(const std::filesystem::path& imagePath, const std::wstring& name);

private:
    firewall::Backend& backend_;
    std::unique_ptr<firewall::Profile> profile_;  // null until init succeeds
};

// CheckFirewall and OpenFirewall for given executables over a given firewall.
HResult CheckFirewall(firewall::Backend& backend, const std::filesystem::path& updaterPath,
                      const std::filesystem::path& playerPath, bool& allEnabled);
void OpenFirewall(firewall::Backend& backend, const std::filesystem::path& updaterPath,
                  const std::filesystem::path& playerPath);

}  // namespace platform
