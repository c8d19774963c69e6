/*
 * Turns the URL of an object store into the text of an nginx server that caches it and forwards to
 * it. parseEdgeOrigin splits and checks the URL; its parts then go unescaped into the template of
 * nginxEdgeConfig, so an origin has to pass that check first. The template holds @MARKER@ words
 * that replaceAll fills from the origin, the cache folder and the nginx options. The functions
 * only compute values; writing the text to disk is left to the caller.
 */
#include "tools/publish/nginx_edge_config.h"

namespace publish {

namespace {

// True for an empty text too, so callers for which empty is wrong test that separately.
bool onlyOf(const std::string& text, const char* allowed) {
    return text.find_first_not_of(allowed) == std::string::npos;
}

// No ':' or brackets, so an IPv6 literal is refused: "[::1]" is cut at its first colon and leaves
// "[" as the host.
constexpr const char* kHostCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
constexpr const char* kPathCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/";

// The search resumes after the inserted value, so a value that holds its own marker is not
// expanded again and the loop ends.
void replaceAll(std::string& text, const std::string& marker, const std::string& value) {
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

}  // namespace

bool parseEdgeOrigin(const std::string& url, EdgeOrigin& origin, std::string& error) {
    // Set before the checks, so each early return carries the same message. On a refusal origin
    // may be half filled and is not to be used.
    error =
        "--edge-origin takes http(s)://host[:port][/path] (letters, digits, '.', '_', "
        "'-', '/'): " +
        url;
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    origin.scheme = url.substr(0, schemeEnd);
    if (origin.scheme != "http" && origin.scheme != "https")
        return false;
    // With store:9000/bucket/ after the scheme, hostPort becomes store:9000, path /bucket and host
    // store. Without a slash or colon, substr gets npos as its length and takes the whole text.
    const std::string rest = url.substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    origin.hostPort = rest.substr(0, slash);
    origin.path = slash == std::string::npos ? "" : rest.substr(slash);
    // The template appends paths that begin with '/', so a slash left here would be doubled in the
    // object key.
    while (!origin.path.empty() && origin.path.back() == '/')
        origin.path.pop_back();
    const std::size_t colon = origin.hostPort.find(':');
    origin.host = origin.hostPort.substr(0, colon);
    // Refusing "/." keeps out "." and ".." segments, and with them names that merely begin with a
    // dot; /a..b still passes.
    if (origin.host.empty() || !onlyOf(origin.host, kHostCharacters) ||
        !onlyOf(origin.path, kPathCharacters) || origin.path.find("//") != std::string::npos ||
        origin.path.find("/.") != std::string::npos)
        return false;
    if (colon != std::string::npos) {
        const std::string port = origin.hostPort.substr(colon + 1);
        // The length test comes before stoul, which throws on a number too large for it. 99999
        // reaches the range test and is refused there; a second colon fails as a non-digit.
        if (port.empty() || port.size() > 5 || !onlyOf(port, "0123456789") ||
            std::stoul(port) == 0 || std::stoul(port) > 65535)
            return false;
    }
    error.clear();
    return true;
}

std::filesystem::path nginxEdgeConfigPath(const std::filesystem::path& tree) {
    return tree / "nginx-edge.conf";
}

// The same characters as the template's map for $arg_branch: a branch accepted here but not there
// would get a 404 from the edge, so change both together.
bool isEdgeBranch(const std::string& branch) {
    return !branch.empty() &&
           onlyOf(branch, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
}

std::string nginxEdgeConfig(const EdgeOrigin& origin, const std::string& cache,
                            const NginxOptions& options) {
    // The proxy_pass lines name the upstream brumewell_origin, since a URL with variables would
    // otherwise need a resolver at run time. @PROXY@ is repeated in each proxying location because
    // one that sets a header of its own, as /files/ does with Range, inherits none from the
    // server. slice 1m caches each 1 MiB range under its own key: a 2.5 MiB file takes three
    // entries, and a small Range request fetches just the slices it touches.
    std::string config =
        R"(# An nginx edge in front of an object store that holds a Brumewell update tree, filled
# with brumewell-publish push. Include this file in nginx's http block. The object store is
# @ORIGIN@; the port, certificate, key and server name come from the --nginx-* options.

# Content never changes under its name: it is kept here a long time, in slices, so the
# updater's Range requests for chunks are answered from the cache too.
proxy_cache_path "@CACHE@" levels=1:2 keys_zone=brumewell_edge:10m max_size=20g
                 inactive=30d use_temp_path=off;

# A bucket cannot pick a file by query parameters: the version check's product and branch
# name the object. Only characters an object key takes as they are pass, so no parameter
# can name another object.
map $arg_product $brumewell_edge_product {
    default "";
    "~^[A-Za-z0-9_-]+$" $arg_product;
}
map $arg_branch $brumewell_edge_branch {
    default "";
    "~^[A-Za-z0-9._-]+$" $arg_branch;
}

upstream brumewell_origin {
    server @HOSTPORT@;
    keepalive 8;
}

server {
    listen @PORT@ ssl;
    listen [::]:@PORT@ ssl;
    server_name @NAME@;
    ssl_certificate "@CERTIFICATE@";
    ssl_certificate_key "@KEY@";

    gzip on;
    gzip_proxied any;
    gzip_types application/json;
    proxy_http_version 1.1;
    # A missing object is a 403 or a 404 with the store's own body: the updater gets a 404.
    proxy_intercept_errors on;
    error_page 403 404 =404 /brumewell-missing;
@TLS@
    # The lists change with every publish: never cached here, and a cache beyond must ask
    # again each time.
    location = /api/v1/update_servers_list.json {
@PROXY@        proxy_pass @SCHEME@://brumewell_origin@PATH@/api/v1/update_servers_list.json;
        proxy_hide_header Cache-Control;
        add_header Cache-Control "no-cache";
        add_header Vary "Accept-Encoding";
    }

    location = /updater/check_update.json {
        if ($brumewell_edge_product = "") { return 404; }
        if ($brumewell_edge_branch = "") { return 404; }
@PROXY@        proxy_pass @SCHEME@://brumewell_origin@PATH@/updater/check_update/$brumewell_edge_product/$brumewell_edge_branch.json;
        proxy_hide_header Cache-Control;
        add_header Cache-Control "no-cache";
        add_header Vary "Accept-Encoding";
    }

    # The list's signature, by the same parameters, never compressed.
    location = /updater/check_update.json.sig {
        if ($brumewell_edge_product = "") { return 404; }
        if ($brumewell_edge_branch = "") { return 404; }
        gzip off;
@PROXY@        proxy_pass @SCHEME@://brumewell_origin@PATH@/updater/check_update/$brumewell_edge_product/$brumewell_edge_branch.json.sig;
        proxy_hide_header Cache-Control;
        add_header Cache-Control "no-cache";
    }

    # The keys documents and their signatures, asked again each time like the lists.
    location ~ "^/updater/keys(/[0-9]+)?\.json(\.sig)?$" {
@PROXY@        proxy_pass @SCHEME@://brumewell_origin@PATH@$uri;
        proxy_hide_header Cache-Control;
        add_header Cache-Control "no-cache";
    }

    # A staged rollout's candidate list and its signature, named by their content: the live
    # list says which one, so they are asked again like the lists, never served stale.
    location ~ "^/updater/rollout/[0-9a-f]{64}\.json(\.sig)?$" {
@PROXY@        proxy_pass @SCHEME@://brumewell_origin@PATH@$uri;
        proxy_hide_header Cache-Control;
        add_header Cache-Control "no-cache";
    }

    location ~ "^/files/[0-9a-f]{2}/([0-9a-f]{32}(\.zst)?|[0-9a-f]{64}\.(chunks|blocks|pack|packindex)|[0-9a-f]{64}-[0-9a-f]{64}\.delta)$" {
        proxy_cache brumewell_edge;
        slice 1m;
        proxy_cache_key $uri$slice_range;
        proxy_cache_valid 200 206 365d;
        proxy_cache_lock on;
@PROXY@        proxy_set_header Range $slice_range;
        proxy_pass @SCHEME@://brumewell_origin@PATH@$uri;
        proxy_hide_header Cache-Control;
        add_header Cache-Control "public, max-age=31536000, immutable";
    }

    # The updater times each mirror with a request for its base URL.
    location = / {
        default_type text/plain;
        return 200 "brumewell update service\n";
    }

    location = /brumewell-missing {
        internal;
        return 404;
    }

    location / {
        return 404;
    }
}
)";
    // Without these nginx would send brumewell_origin as Host, and Connection: close, which
    // defeats the upstream's keepalive. The value brings its own indent and final newline, so the
    // marker stands right before the next directive.
    const std::string proxy = "        proxy_set_header Host \"" + origin.hostPort +
                              "\";\n        proxy_set_header Connection \"\";\n";
    // By default nginx checks the certificate against the name in proxy_pass, brumewell_origin, so
    // the real host is given, without its port since a certificate names none.
    const std::string tls =
        origin.scheme == "https"
            ? "    # The object store's certificate is checked like any client would.\n"
              "    proxy_ssl_server_name on;\n    proxy_ssl_name " +
                  origin.host +
                  ";\n    proxy_ssl_verify on;\n"
                  "    proxy_ssl_trusted_certificate /etc/ssl/certs/ca-certificates.crt;\n"
            : "";
    // The marker goes with its line break, so an http origin leaves no blank line. Later calls
    // also scan the text inserted here; a checked origin has no '@' and cannot form a marker.
    replaceAll(config, "@TLS@\n", tls);
    replaceAll(config, "@PROXY@", proxy);
    replaceAll(config, "@ORIGIN@", origin.scheme + "://" + origin.hostPort + origin.path);
    replaceAll(config, "@SCHEME@", origin.scheme);
    replaceAll(config, "@HOSTPORT@", origin.hostPort);
    replaceAll(config, "@PATH@", origin.path);
    replaceAll(config, "@CACHE@", cache.empty() ? "/var/cache/nginx/brumewell" : cache);
    replaceAll(config, "@PORT@", std::to_string(options.port.value_or(443)));
    replaceAll(config, "@NAME@", options.serverName.value_or("_"));
    replaceAll(config, "@CERTIFICATE@",
               options.certificate.value_or("/etc/nginx/brumewell/fullchain.pem"));
    replaceAll(config, "@KEY@", options.key.value_or("/etc/nginx/brumewell/privkey.pem"));
    return config;
}

}  // namespace publish
