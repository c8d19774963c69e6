/*
 * Starts COM on the calling thread and, in the destructor, undoes that only if the start
 * succeeded.
 */
#include "platform/windows/com_initializer.h"

#include <objbase.h>
#include <windows.h>

#include "app/log.h"

namespace platform {

COMInitializer::~COMInitializer() {
    if (initialized_ && succeeded(result_))
        CoUninitialize();
}

HResult COMInitializer::init() {
    result_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    initialized_ = true;
    // RPC_E_CHANGED_MODE means the thread already runs COM in another mode, so it is not logged as
    // an error.
    if (!succeeded(result_) && result_ != RPC_E_CHANGED_MODE)
        LOG_ERROR << "CoInitializeEx failed: " << result_;
    return result_;
}

}  // namespace platform
