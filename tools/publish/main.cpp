// brumewell-publish: turns a release folder into the update service's static tree.

#include <iostream>
#include <string>
#include <vector>

#include "tools/publish/publish_options.h"
#include "tools/publish/publisher.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    publish::PublishOptions options;
    std::string error;
    if (!publish::parsePublishOptions(arguments, options, error)) {
        std::cerr << "brumewell-publish: " << error << "\n\n" << publish::kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << publish::kUsage;
        return 0;
    }
    if (!publish::publishRelease(options, std::cout, error)) {
        std::cerr << "brumewell-publish: " << error << "\n";
        return 1;
    }
    return 0;
}
