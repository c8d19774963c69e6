#pragma once
// The command line of brumewell-publish.

#include <filesystem>
#include <string>
#include <vector>

namespace publish {

struct PublishOptions {
    std::filesystem::path release;           // --release DIR
    std::filesystem::path out;               // --out TREE
    std::string branch;                      // --branch NAME
    std::string filesUrl;                    // --files-url URL, no trailing slash
    std::vector<std::string> servers;        // --server URL, at least one
    std::vector<std::string> mayBeModified;  // --may-be-modified GLOB
    std::vector<std::string> remove;         // --remove PATH
    bool replace = false;                    // --replace
    bool help = false;                       // --help
};

// False with a message in error for an unknown option, a missing value or a missing
// required option. --help alone is valid.
bool parsePublishOptions(const std::vector<std::string>& arguments, PublishOptions& options,
                         std::string& error);

extern const char* const kUsage;

}  // namespace publish
