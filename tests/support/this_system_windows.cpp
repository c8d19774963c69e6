#include "tests/support/this_system.h"

namespace testing_support {

bool runsOnPosix() {
    return false;
}

std::vector<std::string> threadNames() {
    return {};
}

}  // namespace testing_support
