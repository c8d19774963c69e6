#pragma once
// A task for the widgets' actions that counts its runs.

#include "tasks/task_base.h"

namespace fake {

// Counts its runs; answers `result`.
class CountingTask final : public TaskBase {
public:
    bool execute() override {
        ++runs;
        return result;
    }
    int runs = 0;
    bool result = true;
};

}  // namespace fake
