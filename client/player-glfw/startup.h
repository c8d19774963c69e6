#pragma once
// Start-up of the updater process: options, the two run modes, set-up and teardown order.
// Everything here runs on the process's first thread.

#include <string>

namespace client {

struct StartupArguments {
    std::string branch;       // --branch, empty when absent
    std::string commandLine;  // the arguments as joinCommandLine gives them to the player
};

// Each argument after the program name quoted by the C runtime's rules (quoteArgument) and
// followed by a blank, so that the player receives every argument as given; empty without
// any.
std::string joinCommandLine(int argc, char** argv);

// Reads the options into the option registry without changing argv. Unknown options and
// malformed values are reported on standard error and otherwise ignored; --help and
// --version print their text and end the process.
void parseOptions(int argc, char** argv);

// The elevated run: registers the firewall exceptions. Always 0.
int runFirewallOnly();

// The normal run. 0 after the window closed, -1 when it could not be created; ends the
// process with 1 when the windowing library cannot start.
int runUpdater(StartupArguments arguments);

// The whole program: join, parse, pick the mode, shut the option registry down.
int startUp(int argc, char** argv);

}  // namespace client
