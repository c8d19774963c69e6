// brumewell-publish: turns a release folder into the update service's static tree.

#include <iostream>
#include <string>
#include <vector>

#include "tools/publish/failure.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/publisher.h"

// Exits with 0 on success, help or version, with Usage when the command line is wrong, and
// otherwise with the code the command left in failure. Errors go to stderr, which keeps stdout
// free for results that a script may parse.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    publish::PublishOptions options;
    std::string error;
    if (!publish::parsePublishOptions(arguments, options, error)) {
        std::cerr << "brumewell-publish: " << error << "\n\n" << publish::kUsage;
        return static_cast<int>(publish::ExitCode::Usage);
    }
    if (options.help) {
        std::cout << publish::kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "brumewell-publish " << BRUMEWELL_PUBLISH_VERSION << "\n";
        return 0;
    }
    publish::Failure failure;
    // The usage text is not repeated here: the command line was understood, and the message alone
    // tells what failed.
    if (!publish::runCommand(options, std::cout, &std::cerr, failure)) {
        std::cerr << "brumewell-publish: " << failure.message << "\n";
        return static_cast<int>(failure.code);
    }
    return 0;
}
