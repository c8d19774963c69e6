#include "tests/support/this_system.h"

namespace testing_support {

bool runsOnPosix() {
    return true;
}

}  // namespace testing_support
