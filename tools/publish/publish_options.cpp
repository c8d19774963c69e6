#include "tools/publish/publish_options.h"

namespace publish {

const char* const kUsage =
    R"(usage: brumewell-publish --release DIR --out TREE --branch NAME --files-url URL
                         --server URL [--server URL ...] [--may-be-modified GLOB ...]
                         [--remove PATH ...] [--replace]

Writes the static tree the update service serves: the server list, the file list of the
branch and the release's files, plus nginx.conf that serves the same tree.

  --release DIR          the release folder: every file below it is part of the release
  --out TREE             the tree to write; an existing tree keeps its other branches
  --branch NAME          the branch ("release" is the default branch of the updater)
  --files-url URL        base URL the files are downloaded from; each file's URL is this
                         followed by the file's path in the tree (files/<md5 prefix>/<md5>)
  --server URL           an update server's base URL for the server list (repeatable)
  --may-be-modified GLOB release paths matching GLOB may differ locally ('*' also matches
                         '/'; repeatable)
  --remove PATH          a path the installation must not contain (repeatable)
  --replace              replace the branch when it is already published, or empty an
                         output folder that is not a published tree
)";

namespace {

std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

}  // namespace

bool parsePublishOptions(const std::vector<std::string>& arguments, PublishOptions& options,
                         std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        if (name == "--replace") {
            options.replace = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            error = "missing value for " + name;
            return false;
        }
        const std::string& value = arguments[++i];
        if (name == "--release") {
            options.release = value;
        } else if (name == "--out") {
            options.out = value;
        } else if (name == "--branch") {
            options.branch = value;
        } else if (name == "--files-url") {
            options.filesUrl = withoutTrailingSlash(value);
        } else if (name == "--server") {
            options.servers.push_back(withoutTrailingSlash(value));
        } else if (name == "--may-be-modified") {
            options.mayBeModified.push_back(value);
        } else if (name == "--remove") {
            options.remove.push_back(value);
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    if (options.release.empty())
        error = "--release is required";
    else if (options.out.empty())
        error = "--out is required";
    else if (options.branch.empty())
        error = "--branch is required";
    else if (options.filesUrl.empty())
        error = "--files-url is required";
    else if (options.servers.empty())
        error = "at least one --server is required";
    return error.empty();
}

}  // namespace publish
