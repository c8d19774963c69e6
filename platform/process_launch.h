#pragma once
// Starting the player and the elevated copy of the updater. Callable from any thread; the
// outcome is logged and answered.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_start.h"

namespace platform {

struct LaunchRequest {
    std::filesystem::path path;          // full path of the executable
    std::vector<std::string> arguments;  // UTF-8, each passed quoted (quoteArgument)
    bool useRawArguments = false;        // not elevated: append rawArguments instead
    std::string rawArguments;            // UTF-8, an already formed argument text
};

// Starts request.path: elevated through the system's administrator prompt with the argument
// list, or normally with commandLineText(request). Nothing when processInfo is null (the
// result then says not started, error 0); on the normal path processInfo receives the new
// process's ids. The outcome is logged and answered.
StartResult createHProcess(ProcessInfo* processInfo, const LaunchRequest& request, bool elevated);

// The normal start's command line: the quoted file name of the path, then rawArguments as it
// is or each argument as a blank and quoteArgument(argument).
std::string commandLineText(const LaunchRequest& request);

// The elevated start's parameters: a blank and quoteArgument(argument) for each argument;
// rawArguments is ignored.
std::string elevatedParameters(const LaunchRequest& request);

}  // namespace platform
