#include "platform/com_initializer.h"

#include <objbase.h>
#include <windows.h>

#include "app/log.h"

COMInitializer::~COMInitializer() {
    if (initialized_ && platform::succeeded(result_))
        CoUninitialize();
}

platform::HResult COMInitializer::init() {
    result_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    initialized_ = true;
    if (!platform::succeeded(result_) && result_ != platform::kRpcChangedMode)
        LOG_ERROR << "CoInitializeEx failed: " << result_;
    return result_;
}
