#pragma once
// nginx-edge.conf: an nginx in front of an object store that holds a pushed tree. A bucket
// cannot pick a file by query parameters, so the edge maps the version check's URL
// (/updater/check_update.json?product=P&branch=B, exactly what the updater asks) to the
// object updater/check_update/P/B.json; content is cached, lists are asked again each time.

#include <filesystem>
#include <string>

#include "tools/publish/publish_options.h"

namespace publish {

struct EdgeOrigin {
    std::string scheme;    // "http" or "https"
    std::string host;      // a name or an IPv4 address
    std::string hostPort;  // host, or host:port
    std::string path;      // "" or "/bucket/prefix", no trailing slash
};

// The --edge-origin URL: http(s)://host[:port][/path], in characters nginx.conf and an object
// key take as they are. False with a message in error otherwise.
bool parseEdgeOrigin(const std::string& url, EdgeOrigin& origin, std::string& error);

// The branches the edge serves: the updater's encoding of them is a safe object key as it is
// (letters, digits, '.', '_', '-'). Other names are served by nginx.conf only.
bool isEdgeBranch(const std::string& branch);

// TREE/nginx-edge.conf, written when --edge-origin is given (it stays on the publishing host;
// push does not upload it).
std::filesystem::path nginxEdgeConfigPath(const std::filesystem::path& tree);

// cache: the proxy cache folder on the edge host ("" for /var/cache/nginx/brumewell).
std::string nginxEdgeConfig(const EdgeOrigin& origin, const std::string& cache,
                            const NginxOptions& options);

}  // namespace publish
