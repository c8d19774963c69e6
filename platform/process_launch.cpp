/*
 * Turns a launch request into argument text and starts the program, either elevated or as a normal
 * child, then logs the outcome. The normal start needs a program name in front of its text, the
 * elevated one takes arguments alone.
 */
#include "platform/process_launch.h"

#include "app/log.h"
#include "platform/command_line_split.h"

namespace platform {
namespace {

// The blank comes before each argument, so the text can directly follow a quoted name; no
// arguments add nothing.
void appendQuotedArguments(std::string& text, const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        text += ' ';
        text += quoteArgument(argument);
    }
}

}  // namespace

std::string commandLineText(const LaunchRequest& request) {
    // Only the last component goes into the text: /opt/app/Run gives "Run" in quotes, while the
    // full path is passed to startProcess separately.
    std::string name = request.path.filename().u8string();
    if (name.empty() && !request.path.empty())
        name = ".";  // a path ending in a separator
    std::string text = "\"" + name + "\"";
    // No blank is put in between, so raw text has to bring its own.
    if (request.useRawArguments) {
        text += request.rawArguments;
    } else {
        appendQuotedArguments(text, request.arguments);
    }
    return text;
}

std::string elevatedParameters(const LaunchRequest& request) {
    std::string text;
    appendQuotedArguments(text, request.arguments);
    return text;
}

StartResult createHProcess(ProcessInfo* processInfo, const LaunchRequest& request, bool elevated) {
    if (!processInfo)
        return {};
    // This branch leaves processInfo as it was.
    if (elevated) {
        const auto result = startElevated(request.path, elevatedParameters(request));
        if (!result.started)
            LOG_ERROR << "startup error " << result.error;
        return result;
    }
    const auto result = startProcess(request.path, commandLineText(request), *processInfo);
    LOG_INFO << "startup result " << (result.started ? 1 : 0);
    if (!result.started)
        LOG_ERROR << "startup error " << result.error;
    return result;
}

}  // namespace platform
