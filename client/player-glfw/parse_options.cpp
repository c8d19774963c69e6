// Option parsing on top of the gflags registry. gflags' own parser ends the process on
// an unknown option or a bad value; the updater must go on, so each argument is handed to
// the registry here and only --help and --version may end the process.

#include <gflags/gflags.h>

#include <iostream>
#include <string>

#include "app/version.h"
#include "client/player-glfw/startup.h"

namespace client {
namespace {

bool isBoolFlag(const gflags::CommandLineFlagInfo& info) {
    return info.type == "bool";
}

void reportError(const std::string& message) {
    std::cerr << "ERROR: " << message << '\n';
}

void setOption(const std::string& name, const std::string& value) {
    if (gflags::SetCommandLineOption(name.c_str(), value.c_str()).empty())
        reportError("illegal value '" + value + "' specified for flag '" + name + "'");
}

}  // namespace

void parseOptions(int argc, char** argv) {
    gflags::SetArgv(argc, const_cast<const char**>(argv));
    gflags::SetUsageMessage(app::kUsageMessage);
    gflags::SetVersionString(app::kVersion);

    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (argument == "--")
            break;  // everything after is not an option
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        const std::string body = argument.substr(argument[1] == '-' ? 2 : 1);
        const auto equals = body.find('=');
        std::string name = body.substr(0, equals);
        gflags::CommandLineFlagInfo info;

        if (!gflags::GetCommandLineFlagInfo(name.c_str(), &info)) {
            // "--nofirewall" switches a bool option off.
            const std::string positive = name.substr(0, 2) == "no" ? name.substr(2) : "";
            if (equals == std::string::npos && !positive.empty() &&
                gflags::GetCommandLineFlagInfo(positive.c_str(), &info) && isBoolFlag(info)) {
                setOption(positive, "false");
            } else {
                reportError("unknown command line flag '" + name + "'");
            }
            continue;
        }
        if (equals != std::string::npos) {
            setOption(name, body.substr(equals + 1));
        } else if (isBoolFlag(info)) {
            setOption(name, "true");
        } else if (i + 1 < argc) {
            setOption(name, argv[++i]);  // "--branch beta"
        } else {
            reportError("flag '" + name + "' is missing its argument");
        }
    }
    gflags::HandleCommandLineHelpFlags();
}

}  // namespace client
