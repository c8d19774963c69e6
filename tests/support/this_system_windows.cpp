#include "tests/support/this_system.h"

namespace testing_support {

bool runsOnPosix() {
    return false;
}

std::vector<std::string> threadNames() {
    return {};
}

std::filesystem::path unconvertibleName() {
    return std::filesystem::path(L"\u6570\u636e-\u0434\u0430\u043d\u043d\u044b\u0435");
}

}  // namespace testing_support
