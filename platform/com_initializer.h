#pragma once

#include "platform/hresult.h"

// COM for the calling thread (apartment-threaded, OLE1/DDE off) for as long as the object
// lives. Systems without COM succeed and do nothing.
class COMInitializer {
public:
    COMInitializer() = default;
    ~COMInitializer();

    COMInitializer(const COMInitializer&) = delete;
    COMInitializer& operator=(const COMInitializer&) = delete;

    platform::HResult init();
    platform::HResult result() const { return result_; }

private:
    platform::HResult result_ = platform::kOk;
    bool initialized_ = false;
};
