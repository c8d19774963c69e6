/*
 * Keeps the last error text under dataLock, storing it before notifying so that listeners can
 * already read it.
 */
#include "updater/states/error_state.h"

namespace updater::states {

void ErrorState::setError(const std::string& text) {
    std::lock_guard<std::recursive_mutex> guard(dataLock);
    errorText_ = text;
    notify(ErrorOccurred);
}

std::string ErrorState::getError() {
    std::lock_guard<std::recursive_mutex> guard(dataLock);
    return errorText_;
}

}  // namespace updater::states
