#pragma once

#include <atomic>
#include <cstdint>

#include "tasks/task_base.h"

// A join point: succeeds on the run that brings the count to zero (and on any run after),
// so its success list starts once when N predecessors each run it once. Runs from several
// threads at the same time are safe: exactly one of them sees the count reach zero.
class CountedConditionTask final : public TaskBase {
public:
    explicit CountedConditionTask(std::int32_t count) : remaining_(count) {}

    bool execute() override;

private:
    std::atomic<std::int32_t> remaining_;
};
