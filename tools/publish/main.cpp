// brumewell-publish: turns a release folder into the update service's static tree.

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/publish/failure.h"
#include "tools/publish/failure_json.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/publisher.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // A script that asked for JSON gets one object on every exit, a wrong command line too.
    const bool json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
    publish::PublishOptions options;
    std::string error;
    if (!publish::parsePublishOptions(arguments, options, error)) {
        std::cerr << "brumewell-publish: " << error << "\n\n" << publish::kUsage;
        if (json)
            std::cout << publish::failureJson({publish::ExitCode::Usage, error});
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
    std::ostringstream out;
    const bool ok = publish::runCommand(options, out, &std::cerr, failure);
    std::cout << out.str();
    if (!ok) {
        std::cerr << "brumewell-publish: " << failure.message << "\n";
        // A command that failed before its summary answers with the failure instead.
        if (options.json && out.str().empty())
            std::cout << publish::failureJson(failure);
        return static_cast<int>(failure.code);
    }
    return 0;
}
