#include <filesystem>
#include <fstream>

#include "tests/support/this_system.h"

namespace testing_support {

bool runsOnPosix() {
    return true;
}

std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

std::filesystem::path unconvertibleName() {
    return std::filesystem::path("bad-\xff\xfe-\xc3");
}

}  // namespace testing_support
