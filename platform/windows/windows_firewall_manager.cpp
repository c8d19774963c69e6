/*
 * Reads and extends the firewall's list of authorised applications through a backend interface,
 * reporting failures as result codes and log lines. init() walks from manager to policy to current
 * profile and keeps the profile; the other methods start from it, so init() has to succeed first.
 * addApp() calls isAppEnabled() before adding, to skip work already done, and again afterwards, to
 * see whether the entry took effect. The two free functions each build a manager for one pass over
 * the updater and then the player.
 */
#include "platform/windows/windows_firewall_manager.h"

#include "app/log.h"

namespace platform {

using firewall::kOutOfMemory;

namespace {

// Paths that cannot be converted (not valid in the system's encoding) become empty texts,
// which match no application.
std::wstring wideText(const std::filesystem::path& path) {
    try {
        return path.wstring();
    } catch (...) {
        return {};
    }
}

}  // namespace

WindowsFirewallManager::WindowsFirewallManager(firewall::Backend& backend) : backend_(backend) {}

WindowsFirewallManager::~WindowsFirewallManager() = default;

HResult WindowsFirewallManager::init() {
    // A repeated init() drops the earlier profile first, so a failure in a step below leaves the
    // manager with no profile rather than a stale one.
    profile_.reset();
    std::unique_ptr<platform::firewall::Manager> manager;
    HResult hr = backend_.createManager(manager);
    if (!succeeded(hr)) {
        LOG_ERROR << "CoCreateInstance failed: " << hr;
        return hr;
    }
    std::unique_ptr<platform::firewall::Policy> policy;
    hr = manager->getLocalPolicy(policy);
    if (!succeeded(hr)) {
        LOG_ERROR << "get_LocalPolicy failed: " << hr;
        return hr;
    }
    hr = policy->getCurrentProfile(profile_);
    if (!succeeded(hr)) {
        // getCurrentProfile() is handed the member itself, so anything it left there on failure is
        // cleared: a non-null profile_ means that init() succeeded.
        profile_.reset();
        LOG_ERROR << "get_CurrentProfile failed: " << hr;
    }
    return hr;
}

HResult WindowsFirewallManager::isAppEnabled(const std::filesystem::path& imagePath,
                                             bool& enabled) {
    // Cleared before anything can fail, so a caller that gets an error code also finds false here.
    enabled = false;
    std::unique_ptr<platform::firewall::Applications> applications;
    // Before a successful init() there is no profile; kPointer then stands in for the call's
    // result, so this case takes the same error path instead of dereferencing null.
    HResult hr =
        profile_ ? profile_->getAuthorizedApplications(applications) : platform::firewall::kPointer;
    if (!succeeded(hr)) {
        LOG_ERROR << "get_AuthorizedApplications failed: " << hr;
        return hr;
    }
    const auto path = backend_.makeText(wideText(imagePath));
    if (!path) {
        LOG_ERROR << "SysAllocString failed: " << kOutOfMemory;
        return kOutOfMemory;
    }
    // A path that is not listed is simply not enabled.
    std::unique_ptr<platform::firewall::Application> application;
    // A failed lookup and one that yields no entry both end as kOk with enabled still false; the
    // lookup's own code is neither logged nor returned.
    if (!succeeded(applications->item(*path, application)) || !application)
        return kOk;

    bool value = false;
    hr = application->getEnabled(value);
    if (!succeeded(hr)) {
        LOG_ERROR << "get_Enabled failed: " << hr;
        return hr;
    }
    enabled = value;
    return kOk;
}

HResult WindowsFirewallManager::addApp(const std::filesystem::path& imagePath,
                                       const std::wstring& name) {
    bool enabled = false;
    HResult hr = isAppEnabled(imagePath, enabled);
    if (!succeeded(hr)) {
        LOG_ERROR << "WindowsFirewallAppIsEnabled failed: " << hr;
        return hr;
    }
    // Already enabled: no second entry is added. A path that is listed but disabled goes on to the
    // code below, just like one that is not listed.
    if (enabled)
        return hr;

    std::unique_ptr<platform::firewall::Applications> applications;
    // profile_ needs no null check here: without a profile, isAppEnabled() above would have
    // returned an error.
    hr = profile_->getAuthorizedApplications(applications);
    if (!succeeded(hr)) {
        LOG_ERROR << "get_AuthorizedApplications failed: " << hr;
        return hr;
    }
    std::unique_ptr<platform::firewall::Application> application;
    hr = backend_.createApplication(application);
    if (!succeeded(hr)) {
        LOG_ERROR << "CoCreateInstance failed: " << hr;
        return hr;
    }
    const auto path = backend_.makeText(wideText(imagePath));
    if (!path) {
        LOG_ERROR << "SysAllocString failed: " << kOutOfMemory;
        return kOutOfMemory;
    }
    // Path and name are both set before add(), so an error in either leaves the system's list as
    // it was.
    hr = application->putProcessImageFileName(*path);
    if (!succeeded(hr)) {
        LOG_ERROR << "put_ProcessImageFileName failed: " << hr;
        return hr;
    }
    const auto nameText = backend_.makeText(name);
    if (!nameText) {
        LOG_ERROR << "SysAllocString failed: " << kOutOfMemory;
        return kOutOfMemory;
    }
    hr = application->putName(*nameText);
    if (!succeeded(hr)) {
        LOG_ERROR << "put_Name failed: " << hr;
        return hr;
    }
    // Scope, IP version and Enabled keep their defaults: enabled for every address.
    hr = applications->add(*application);
    if (!succeeded(hr)) {
        LOG_ERROR << "Add failed: " << hr;
        return hr;
    }
    // The system may accept the entry and still keep it disabled (no administrator rights).
    hr = isAppEnabled(imagePath, enabled);
    if (!succeeded(hr)) {
        LOG_ERROR << "WindowsFirewallAppIsEnabled failed: " << hr;
        return hr;
    }
    if (!enabled)
        LOG_ERROR << "Could not enable firewall application exception, try running as "
                     "administrator.";
    return hr;
}

// These two log under the names of the checks they carry out, whatever their namespace.
#define CHECK_FIREWALL_ERROR BRUMEWELL_LOG_AS(::app::LogLevel::Error, "CheckFirewall")
#define OPEN_FIREWALL_ERROR BRUMEWELL_LOG_AS(::app::LogLevel::Error, "OpenFirewall")

// allEnabled becomes true when both programs are enabled. With the updater enabled and the player
// not, the result is a success code and false; an error code also comes with false, so the caller
// needs the result to tell "no" from "unknown".
HResult CheckFirewall(firewall::Backend& backend, const std::filesystem::path& updaterPath,
                      const std::filesystem::path& playerPath, bool& allEnabled) {
    allEnabled = false;
    WindowsFirewallManager manager(backend);
    HResult hr = manager.init();
    if (!succeeded(hr)) {
        CHECK_FIREWALL_ERROR << "WindowsFirewallManager failed: " << hr;
        return hr;
    }
    bool enabled = false;
    hr = manager.isAppEnabled(updaterPath, enabled);
    if (!succeeded(hr)) {
        CHECK_FIREWALL_ERROR << "isAppEnabled failed: " << hr << ' ' << updaterPath;
        return hr;
    }
    // Without the updater's exception the answer is known; the player is not asked about.
    if (!enabled)
        return kOk;

    hr = manager.isAppEnabled(playerPath, enabled);
    if (!succeeded(hr)) {
        CHECK_FIREWALL_ERROR << "isAppEnabled failed: " << hr << ' ' << playerPath;
        return hr;
    }
    allEnabled = enabled;
    return hr;
}

// Registers the updater, then the player, each under its own display name. Nothing is returned, so
// errors end in the log, and a failure on the updater means the player is not tried.
void OpenFirewall(firewall::Backend& backend, const std::filesystem::path& updaterPath,
                  const std::filesystem::path& playerPath) {
    WindowsFirewallManager manager(backend);
    HResult hr = manager.init();
    if (!succeeded(hr)) {
        OPEN_FIREWALL_ERROR << "WindowsFirewallManager failed: " << hr;
        return;
    }
    hr = manager.addApp(updaterPath, L"Brumewell Client Updater");
    if (!succeeded(hr)) {
        OPEN_FIREWALL_ERROR << "WindowsFirewallAddApp failed: " << hr << ' ' << updaterPath;
        return;
    }
    hr = manager.addApp(playerPath, L"Brumewell Client Player");
    if (!succeeded(hr))
        OPEN_FIREWALL_ERROR << "WindowsFirewallAddApp failed: " << hr << ' ' << playerPath;
}

#undef CHECK_FIREWALL_ERROR
#undef OPEN_FIREWALL_ERROR

}  // namespace platform
