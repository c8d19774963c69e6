#pragma once
// The last error of the run. Any thread; see ObservableState for the locks.

#include <string>

#include "updater/states/events.h"
#include "updater/states/observable_state.h"

namespace updater::states {

class ErrorState : public ObservableState<ErrorStateEvents> {
public:
    // Stores the text and raises ErrorOccurred.
    void setError(const std::string& text);
    std::string getError();

private:
    std::string errorText_;
};

}  // namespace updater::states
