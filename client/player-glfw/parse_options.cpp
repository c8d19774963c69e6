// Option parsing on top of the gflags registry. gflags' own parser ends the process on
// an unknown option or a bad value; the updater must go on, so each argument is handed to
// the registry here and only --help and --version may end the process.
//
// gflags' file options are read here, not by gflags: it reads --flagfile without any bound
// (a link to /dev/zero fills the memory) and ends the process when the file cannot be read,
// and --fromenv may name flagfile. Flag files are read as local files that anyone may have
// replaced: regular files only, never waiting, together at most kMaxFlagFileBytes.

#include <gflags/gflags.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/version.h"
#include "client/player-glfw/options.h"
#include "client/player-glfw/startup.h"
#include "platform/small_file.h"

namespace client {
namespace {

constexpr std::size_t kMaxFlagFileBytes = app::AppConfig::kMaxConfigBytes;
constexpr int kMaxFlagFileDepth = 8;

bool isBoolFlag(const gflags::CommandLineFlagInfo& info) {
    return info.type == "bool";
}

void reportError(const std::string& message) {
    std::cerr << "ERROR: " << message << '\n';
}

// What one parse has left of the flag files' bound.
struct FlagFileBudget {
    std::size_t bytesLeft = kMaxFlagFileBytes;
};

void applyOption(const std::string& name, const std::string& value, FlagFileBudget& budget,
                 int depth);

// Wildcards "*" and "?" as in a flag file's program-name lines. Goes back only to the last
// "*", so a pattern of many stars costs no more than a plain one.
bool globMatches(const std::string& pattern, const std::string& text) {
    std::size_t p = 0, t = 0;
    std::size_t star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One "--name=value", "--name" or "--noname" (bools), without a following argument.
// Answers false when the option needs the next argument as its value.
bool applyArgument(const std::string& argument, FlagFileBudget& budget, int depth,
                   std::string& nameNeedingValue) {
    const std::string body = argument.substr(argument[1] == '-' ? 2 : 1);
    const auto equals = body.find('=');
    const std::string name = body.substr(0, equals);
    gflags::CommandLineFlagInfo info;
    if (!gflags::GetCommandLineFlagInfo(name.c_str(), &info)) {
        // "--nofirewall" switches a bool option off.
        const std::string positive = name.substr(0, 2) == "no" ? name.substr(2) : "";
        if (equals == std::string::npos && !positive.empty() &&
            gflags::GetCommandLineFlagInfo(positive.c_str(), &info) && isBoolFlag(info)) {
            applyOption(positive, "false", budget, depth);
        } else {
            reportError("unknown command line flag '" + name + "'");
        }
        return true;
    }
    if (equals != std::string::npos) {
        applyOption(name, body.substr(equals + 1), budget, depth);
    } else if (isBoolFlag(info)) {
        applyOption(name, "true", budget, depth);
    } else {
        nameNeedingValue = name;
        return false;
    }
    return true;
}

// The lines of a flag file as gflags reads them: "#" comments, option lines starting with
// "-", and lines of program-name patterns that make the options after them apply only to
// the programs they name.
void applyFlagFile(const std::string& path, FlagFileBudget& budget, int depth) {
    if (depth >= kMaxFlagFileDepth) {
        reportError("flag files nested too deep: " + path);
        return;
    }
    std::string text;
    switch (platform::readSmallFile(path, budget.bytesLeft, text)) {
        case platform::SmallFileResult::kRead:
            break;
        case platform::SmallFileResult::kMissing:
            reportError("flag file not found: " + path);
            return;
        case platform::SmallFileResult::kNotRegular:
            reportError("flag file is no regular file: " + path);
            return;
        case platform::SmallFileResult::kTooLarge:
            reportError("flag files larger than " + std::to_string(kMaxFlagFileBytes) +
                        " bytes together: " + path);
            return;
        case platform::SmallFileResult::kUnreadable:
            reportError("flag file cannot be read: " + path);
            return;
    }
    budget.bytesLeft -= text.size();
    const std::string program = gflags::ProgramInvocationName();
    const std::string shortProgram = gflags::ProgramInvocationShortName();
    bool relevant = true;
    bool inNameSection = false;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '-') {
            inNameSection = false;
            std::string needsValue;
            if (relevant && line.size() > 1 && !applyArgument(line, budget, depth, needsValue))
                reportError("flag '" + needsValue + "' is missing its argument");
            continue;
        }
        if (!inNameSection) {
            inNameSection = true;
            relevant = false;
        }
        std::size_t wordStart = 0;
        while (!relevant && wordStart < line.size()) {
            auto wordEnd = line.find(' ', wordStart);
            if (wordEnd == std::string::npos)
                wordEnd = line.size();
            const std::string pattern = line.substr(wordStart, wordEnd - wordStart);
            relevant = !pattern.empty() &&
                       (globMatches(pattern, program) || globMatches(pattern, shortProgram));
            wordStart = wordEnd + 1;
        }
    }
}

// --fromenv / --tryfromenv: each named option from FLAGS_<name> in the environment.
void applyFromEnvironment(const std::string& names, bool required, FlagFileBudget& budget,
                          int depth) {
    std::size_t start = 0;
    while (start <= names.size()) {
        auto end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        const std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        gflags::CommandLineFlagInfo info;
        if (name == "fromenv" || name == "tryfromenv") {
            reportError("flag '" + name + "' cannot set itself");
        } else if (!gflags::GetCommandLineFlagInfo(name.c_str(), &info)) {
            if (required)
                reportError("unknown command line flag '" + name + "' (via --fromenv)");
        } else if (const char* value = std::getenv(("FLAGS_" + name).c_str())) {
            applyOption(name, value, budget, depth);
        } else if (required) {
            reportError("FLAGS_" + name + " not found in environment");
        }
    }
}

void applyOption(const std::string& name, const std::string& value, FlagFileBudget& budget,
                 int depth) {
    if (name == "flagfile") {
        applyFlagFile(value, budget, depth + 1);
        return;
    }
    if (name == "fromenv" || name == "tryfromenv") {
        applyFromEnvironment(value, name == "fromenv", budget, depth);
        return;
    }
    if (gflags::SetCommandLineOption(name.c_str(), value.c_str()).empty())
        reportError("illegal value '" + value + "' specified for flag '" + name + "'");
}

bool flagIsSet(const char* name) {
    gflags::CommandLineFlagInfo info;
    if (!gflags::GetCommandLineFlagInfo(name, &info))
        return false;
    return isBoolFlag(info) ? info.current_value == "true" : !info.current_value.empty();
}

// Any of the option library's help requests. Its own answer lists the library's internal
// options with the paths of the machine it was built on, and ends with 1.
bool helpRequested() {
    for (const char* name :
         {"help", "helpfull", "helpshort", "helppackage", "helpxml", "helpon", "helpmatch"}) {
        if (flagIsSet(name))
            return true;
    }
    return false;
}

void printHelp() {
    std::cout << gflags::ProgramInvocationShortName() << ": " << app::kUsageMessage << "\n\n";
    for (const char* name : kProgramOptions) {
        gflags::CommandLineFlagInfo info;
        if (!gflags::GetCommandLineFlagInfo(name, &info))
            continue;
        const std::string quote = info.type == "string" ? "\"" : "";
        std::cout << "  --" << info.name << " (" << info.description << ") type: " << info.type
                  << " default: " << quote << info.default_value << quote << '\n';
    }
    std::cout.flush();
}

}  // namespace

void parseOptions(int argc, char** argv) {
    gflags::SetArgv(argc, const_cast<const char**>(argv));
    gflags::SetUsageMessage(app::kUsageMessage);
    gflags::SetVersionString(app::kVersion);

    FlagFileBudget budget;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (argument == "--")
            break;  // everything after is not an option
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        std::string needsValue;
        if (applyArgument(argument, budget, 0, needsValue))
            continue;
        if (i + 1 < argc) {
            applyOption(needsValue, argv[++i], budget, 0);  // "--branch beta"
        } else {
            reportError("flag '" + needsValue + "' is missing its argument");
        }
    }
    if (helpRequested()) {
        printHelp();
        std::exit(0);
    }
    gflags::HandleCommandLineHelpFlags();  // --version
}

}  // namespace client
