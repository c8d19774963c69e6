#pragma once
// The nginx server block that serves a published tree like the dev service does.

#include <filesystem>
#include <string>

#include "tools/publish/publish_options.h"

namespace publish {

// Whether a path can stand in nginx.conf as it is (no quote, backslash, '$', braces, ';' or
// line break).
bool isNginxSafePath(const std::filesystem::path& tree);

// Whether a server name can stand in nginx.conf: letters, digits, '.', '-', '_' and '*'.
bool isNginxSafeServerName(const std::string& name);

// tree: absolute path of the published tree on the host that serves it. Options not given
// take their defaults (port 443, the certificate and key under /etc/nginx/brumewell/, any
// server name).
std::string nginxConfig(const std::filesystem::path& tree, const NginxOptions& options = {});

}  // namespace publish
