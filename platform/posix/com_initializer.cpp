#include "platform/com_initializer.h"

namespace platform {

// There is no COM here: initialisation always succeeds and nothing is released.
COMInitializer::~COMInitializer() = default;

HResult COMInitializer::init() {
    result_ = kOk;
    initialized_ = true;
    return result_;
}

}  // namespace platform
