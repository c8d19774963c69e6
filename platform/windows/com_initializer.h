#pragma once
// Only the system sources whose calls need COM hold one, around those calls: nothing above
// the platform layer knows of COM.

#include "platform/hresult.h"

namespace platform {

// COM for the calling thread (apartment-threaded, OLE1/DDE off) for as long as the object
// lives.
class COMInitializer {
public:
    COMInitializer() = default;
    ~COMInitializer();

    COMInitializer(const COMInitializer&) = delete;
    COMInitializer& operator=(const COMInitializer&) = delete;

    HResult init();
    HResult result() const { return result_; }

private:
    HResult result_ = kOk;
    bool initialized_ = false;
};

}  // namespace platform
