/*
 * Implements the firewall backend over the Windows Firewall COM interfaces and runs the check and
 * the opening on it for two executable paths. A chain of thin wrappers leads from the manager
 * through the local policy and the current profile to the list of authorised applications, each
 * step asking its COM object for the next one and handing it back wrapped. COM results are passed
 * on unchanged, and a wrapped object is handed out only on success. Both entry points start COM on
 * the thread before they create the backend.
 */
#include "platform/firewall.h"

// clang-format off
#include <windows.h>
// The firewall's class and interface ids are defined here: no mingw library carries them.
#include <initguid.h>
#include <netfw.h>
#include <oleauto.h>
#include <wrl/client.h>
// clang-format on

#include "app/paths.h"
#include "platform/windows/com_initializer.h"
#include "platform/windows/windows_firewall_manager.h"

namespace {

using Microsoft::WRL::ComPtr;
using platform::HResult;
namespace firewall = platform::firewall;

// A BSTR, freed with the object.
class BstrText final : public firewall::Text {
public:
    // Takes ownership of value, which must come from the SysAllocString family because the
    // destructor frees it with SysFreeString.
    explicit BstrText(BSTR value) : value_(value) {}
    ~BstrText() override { SysFreeString(value_); }
    // Two copies would free the same BSTR twice.
    BstrText(const BstrText&) = delete;
    BstrText& operator=(const BstrText&) = delete;

    BSTR get() const { return value_; }

private:
    BSTR value_;
};

// Every Text reaching these objects was made by ComFirewall::makeText.
BSTR bstr(const firewall::Text& text) {
    // The downcast is unchecked, so a Text from another backend must never get here.
    return static_cast<const BstrText&>(text).get();
}

// Holds one reference to an application entry, either looked up in the list or newly created and
// still to be added to it.
class ComApplication final : public firewall::Application {
public:
    explicit ComApplication(ComPtr<INetFwAuthorizedApplication> application)
        : application_(std::move(application)) {}

    // Lends the raw pointer without adding a reference; it is valid only while this object holds
    // its own.
    INetFwAuthorizedApplication* get() const { return application_.Get(); }

    HResult getEnabled(bool& enabled) override {
        // VARIANT_TRUE is -1, not 1, so the value is compared with VARIANT_FALSE. Starting from
        // VARIANT_FALSE makes a failed call that writes nothing report the entry as not enabled.
        VARIANT_BOOL value = VARIANT_FALSE;
        const HRESULT hr = application_->get_Enabled(&value);
        enabled = value != VARIANT_FALSE;
        return hr;
    }
    HResult putProcessImageFileName(const firewall::Text& imagePath) override {
        return application_->put_ProcessImageFileName(bstr(imagePath));
    }
    HResult putName(const firewall::Text& name) override {
        return application_->put_Name(bstr(name));
    }

private:
    ComPtr<INetFwAuthorizedApplication> application_;
};

class ComApplications final : public firewall::Applications {
public:
    explicit ComApplications(ComPtr<INetFwAuthorizedApplications> applications)
        : applications_(std::move(applications)) {}

    // Looks the entry up by its image path. On failure application keeps what it held, so the
    // caller must go by the result.
    HResult item(const firewall::Text& imagePath,
                 std::unique_ptr<firewall::Application>& application) override {
        ComPtr<INetFwAuthorizedApplication> found;
        const HRESULT hr = applications_->Item(bstr(imagePath), &found);
        // The reference moves from found into the wrapper, so the count does not change and found
        // releases nothing on return.
        if (SUCCEEDED(hr))
            application = std::make_unique<ComApplication>(std::move(found));
        return hr;
    }
    HResult add(firewall::Application& application) override {
        // Every Application reaching this collection was made by this backend.
        return applications_->Add(static_cast<ComApplication&>(application).get());
    }

private:
    ComPtr<INetFwAuthorizedApplications> applications_;
};

// Wraps the firewall profile and leads on to its list of authorised applications.
class ComProfile final : public firewall::Profile {
public:
    explicit ComProfile(ComPtr<INetFwProfile> profile) : profile_(std::move(profile)) {}

    HResult getAuthorizedApplications(
        std::unique_ptr<firewall::Applications>& applications) override {
        ComPtr<INetFwAuthorizedApplications> collection;
        const HRESULT hr = profile_->get_AuthorizedApplications(&collection);
        if (SUCCEEDED(hr))
            applications = std::make_unique<ComApplications>(std::move(collection));
        return hr;
    }

private:
    ComPtr<INetFwProfile> profile_;
};

// Gives access to the profile that is in force at the time of the call, not to all profiles.
class ComPolicy final : public firewall::Policy {
public:
    explicit ComPolicy(ComPtr<INetFwPolicy> policy) : policy_(std::move(policy)) {}

    HResult getCurrentProfile(std::unique_ptr<firewall::Profile>& profile) override {
        ComPtr<INetFwProfile> current;
        const HRESULT hr = policy_->get_CurrentProfile(&current);
        if (SUCCEEDED(hr))
            profile = std::make_unique<ComProfile>(std::move(current));
        return hr;
    }

private:
    ComPtr<INetFwPolicy> policy_;
};

// Start of the chain: the other wrappers, except a newly created application, are reached from
// here.
class ComManager final : public firewall::Manager {
public:
    explicit ComManager(ComPtr<INetFwMgr> manager) : manager_(std::move(manager)) {}

    HResult getLocalPolicy(std::unique_ptr<firewall::Policy>& policy) override {
        ComPtr<INetFwPolicy> local;
        const HRESULT hr = manager_->get_LocalPolicy(&local);
        if (SUCCEEDED(hr))
            policy = std::make_unique<ComPolicy>(std::move(local));
        return hr;
    }

private:
    ComPtr<INetFwMgr> manager_;
};

// Has no state of its own; the objects it hands out hold their own COM references and do not
// depend on it.
class ComFirewall final : public firewall::Backend {
public:
    HResult createManager(std::unique_ptr<firewall::Manager>& manager) override {
        ComPtr<INetFwMgr> object;
        // COM must already be started on this thread, otherwise the creation fails and that
        // failure is returned.
        const HRESULT hr =
            CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, &object);
        if (SUCCEEDED(hr))
            manager = std::make_unique<ComManager>(std::move(object));
        return hr;
    }
    // Creates a blank entry that belongs to no list: the image path and the name are set through
    // the wrapper, and Applications::add then registers it.
    HResult createApplication(std::unique_ptr<firewall::Application>& application) override {
        ComPtr<INetFwAuthorizedApplication> object;
        const HRESULT hr =
            CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                             IID_INetFwAuthorizedApplication, &object);
        if (SUCCEEDED(hr))
            application = std::make_unique<ComApplication>(std::move(object));
        return hr;
    }
    std::unique_ptr<firewall::Text> makeText(const std::wstring& text) override {
        // An empty text still gives a valid BSTR, so null here means that memory ran out.
        BSTR value = SysAllocString(text.c_str());
        if (!value)
            return nullptr;
        return std::make_unique<BstrText>(value);
    }
};

}  // namespace

namespace platform {

// Supplies the COM backend and both executable paths to the overload that takes a backend.
HResult CheckFirewall(bool& allEnabled) {
    // Declared first so that it is destroyed last: COM must stay up until the objects created
    // during the call are released.
    COMInitializer com;
    com.init();
    ComFirewall backend;
    return CheckFirewall(backend, app::getExecutablePath(),
                         app::getPlayerExecutablePath(app::getExecutableFolder()), allEnabled);
}

// Same setup as CheckFirewall, but nothing is returned, so a caller that needs the outcome has to
// check afterwards.
void OpenFirewall() {
    COMInitializer com;
    com.init();
    ComFirewall backend;
    OpenFirewall(backend, app::getExecutablePath(),
                 app::getPlayerExecutablePath(app::getExecutableFolder()));
}

}  // namespace platform
