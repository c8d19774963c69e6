#pragma once
// The nginx server block that serves a published tree like the dev service does.

#include <filesystem>
#include <string>

namespace publish {

// Whether a path can stand in nginx.conf as it is (no quote, backslash, '$', braces, ';' or
// line break).
bool isNginxSafePath(const std::filesystem::path& tree);

// tree: absolute path of the published tree on the host that serves it.
std::string nginxConfig(const std::filesystem::path& tree);

}  // namespace publish
