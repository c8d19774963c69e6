#include "tests/support/this_system.h"

namespace testing_support {

bool runsOnPosix() {
    return false;
}

}  // namespace testing_support
