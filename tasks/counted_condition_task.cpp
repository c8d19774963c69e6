#include "tasks/counted_condition_task.h"

#include <limits>

bool CountedConditionTask::execute() {
    std::int32_t current = remaining_.load();
    // A negative count keeps falling and never reaches zero; stop before it would wrap.
    while (current != 0 && current != std::numeric_limits<std::int32_t>::min()) {
        if (remaining_.compare_exchange_weak(current, current - 1))
            return current - 1 == 0;
    }
    return current == 0;
}
