#include "platform/command_line_split.h"
#include "platform/posix/spawn.h"
#include "platform/process_start.h"

namespace platform {

// The desktop's policy agent asks the user for the administrator's password.
StartResult startElevated(const std::filesystem::path& path, const std::string& parameters) {
    std::vector<std::string> arguments = {"pkexec", path.string()};
    for (auto& argument : splitArguments(parameters))
        arguments.push_back(std::move(argument));
    pid_t pid = 0;
    return spawn("pkexec", arguments, true, pid);
}

}  // namespace platform
