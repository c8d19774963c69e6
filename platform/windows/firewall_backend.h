#pragma once
// The few objects of the system firewall that the exception logic needs, one class per
// COM interface it touches: INetFwMgr, INetFwPolicy, INetFwProfile,
// INetFwAuthorizedApplications, INetFwAuthorizedApplication, plus the BSTR texts and the
// object creation. Windows supplies them over COM; tests supply fakes.
//
// Objects are used on the thread that made them (a COM apartment) and never shared.
// Every call answers a COM-style result; failures are reported, never logged, here.

#include <memory>
#include <string>

#include "platform/hresult.h"

namespace platform::firewall {

// E_OUTOFMEMORY: a text could not be allocated.
inline constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000E);
// E_POINTER: a call on a manager that has no profile.
inline constexpr HResult kPointer = static_cast<HResult>(0x80004003);

// A text handed to the firewall (a BSTR). Only the backend that made it reads it.
class Text {
public:
    virtual ~Text() = default;
};

// One authorised application.
class Application {
public:
    virtual ~Application() = default;

    virtual HResult getEnabled(bool& enabled) = 0;
    virtual HResult putProcessImageFileName(const Text& imagePath) = 0;
    virtual HResult putName(const Text& name) = 0;
};

// The authorised applications of a profile.
class Applications {
public:
    virtual ~Applications() = default;

    // Looks an image path up; a path that is not listed answers a failure.
    virtual HResult item(const Text& imagePath, std::unique_ptr<Application>& application) = 0;
    virtual HResult add(Application& application) = 0;
};

class Profile {
public:
    virtual ~Profile() = default;

    virtual HResult getAuthorizedApplications(std::unique_ptr<Applications>& applications) = 0;
};

class Policy {
public:
    virtual ~Policy() = default;

    virtual HResult getCurrentProfile(std::unique_ptr<Profile>& profile) = 0;
};

class Manager {
public:
    virtual ~Manager() = default;

    virtual HResult getLocalPolicy(std::unique_ptr<Policy>& policy) = 0;
};

// Creates the objects that do not come from another one.
class Backend {
public:
    virtual ~Backend() = default;

    virtual HResult createManager(std::unique_ptr<Manager>& manager) = 0;
    virtual HResult createApplication(std::unique_ptr<Application>& application) = 0;
    // Null when the text cannot be allocated.
    virtual std::unique_ptr<Text> makeText(const std::wstring& text) = 0;
};

}  // namespace platform::firewall
