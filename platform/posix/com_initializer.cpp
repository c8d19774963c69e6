#include "platform/com_initializer.h"

// There is no COM here: initialisation always succeeds and nothing is released.
COMInitializer::~COMInitializer() = default;

platform::HResult COMInitializer::init() {
    result_ = platform::kOk;
    initialized_ = true;
    return result_;
}
