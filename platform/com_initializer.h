#pragma once

#include "platform/hresult.h"

namespace platform {

// COM for the calling thread (apartment-threaded, OLE1/DDE off) for as long as the object
// lives. Systems without COM succeed and do nothing.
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
