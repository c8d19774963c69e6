#pragma once
// The current profile of the system firewall and its authorised applications. One manager
// lives for one check or one registration, on one thread that holds a COMInitializer.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/hresult.h"
#include "platform/windows/firewall_backend.h"

class WindowsFirewallManager {
public:
    // The backend must outlive the manager.
    explicit WindowsFirewallManager(platform::firewall::Backend& backend);
    ~WindowsFirewallManager();

    WindowsFirewallManager(const WindowsFirewallManager&) = delete;
    WindowsFirewallManager& operator=(const WindowsFirewallManager&) = delete;

    // Obtains the local policy's current profile.
    platform::HResult init();

    // enabled = an authorised application with exactly this image path exists and is enabled.
    platform::HResult isAppEnabled(const std::filesystem::path& imagePath, bool& enabled);

    // Makes sure the image path is an enabled authorised application, adding it under name.
    platform::HResult addApp(const std::filesystem::path& imagePath, const std::wstring& name);

private:
    platform::firewall::Backend& backend_;
    std::unique_ptr<platform::firewall::Profile> profile_;  // null until init succeeds
};

// CheckFirewall and OpenFirewall for given executables over a given firewall.
platform::HResult CheckFirewall(platform::firewall::Backend& backend,
                                const std::filesystem::path& updaterPath,
                                const std::filesystem::path& playerPath, bool& allEnabled);
void OpenFirewall(platform::firewall::Backend& backend, const std::filesystem::path& updaterPath,
                  const std::filesystem::path& playerPath);
