/*
 * Answers the firewall check on a system without rules per program. The backend leads from manager
 * to policy, profile, application list and application; each step makes a new object, owned by the
 * caller, and reports success. None of these objects keeps state, so what is put into them has no
 * effect on later answers.
 */
#include "platform/firewall.h"

#include "app/log.h"
#include "app/paths.h"

namespace {

using platform::HResult;
using platform::kOk;
namespace firewall = platform::firewall;

// Linux filters by port and address, never by program: every program counts as an
// authorised application that is enabled, and there is nothing to add.
class AnyText final : public firewall::Text {};

class AllowedApplication final : public firewall::Application {
public:
    // Says enabled for whatever program was asked about, since the image file name and the name
    // given to this object are dropped.
    HResult getEnabled(bool& enabled) override {
        enabled = true;
        return kOk;
    }
    HResult putProcessImageFileName(const firewall::Text&) override { return kOk; }
    HResult putName(const firewall::Text&) override { return kOk; }
};

class AllowedApplications final : public firewall::Applications {
public:
    // A lookup cannot miss: the name is ignored and each call hands out a fresh application, so
    // the caller always gets an object to query.
    HResult item(const firewall::Text&,
                 std::unique_ptr<firewall::Application>& application) override {
        application = std::make_unique<AllowedApplication>();
        return kOk;
    }
    // Accepts the application without storing it; item() answers the same before and after.
    HResult add(firewall::Application&) override { return kOk; }
};

class OpenProfile final : public firewall::Profile {
public:
    HResult getAuthorizedApplications(
        std::unique_ptr<firewall::Applications>& applications) override {
        applications = std::make_unique<AllowedApplications>();
        return kOk;
    }
};

class OpenPolicy final : public firewall::Policy {
public:
    HResult getCurrentProfile(std::unique_ptr<firewall::Profile>& profile) override {
        profile = std::make_unique<OpenProfile>();
        return kOk;
    }
};

class OpenManager final : public firewall::Manager {
public:
    HResult getLocalPolicy(std::unique_ptr<firewall::Policy>& policy) override {
        policy = std::make_unique<OpenPolicy>();
        return kOk;
    }
};

class OpenFirewallBackend final : public firewall::Backend {
public:
    HResult createManager(std::unique_ptr<firewall::Manager>& manager) override {
        manager = std::make_unique<OpenManager>();
        return kOk;
    }
    HResult createApplication(std::unique_ptr<firewall::Application>& application) override {
        application = std::make_unique<AllowedApplication>();
        return kOk;
    }
    // The characters are dropped here, which is enough because the methods above that receive a
    // Text never read it.
    std::unique_ptr<firewall::Text> makeText(const std::wstring&) override {
        return std::make_unique<AnyText>();
    }
};

}  // namespace

// Runs the overload that takes a backend, for this executable and for the player's path derived
// from its folder. The backend lives only as long as this call, and the objects it makes hold no
// reference to it.
HResult CheckFirewall(bool& allEnabled) {
    OpenFirewallBackend backend;
    return CheckFirewall(backend, app::getExecutablePath(),
                         app::getPlayerExecutablePath(app::getExecutableFolder()), allEnabled);
}

void OpenFirewall() {
    LOG_INFO << "no per-application firewall on this system, nothing to add";
}
