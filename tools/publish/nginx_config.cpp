/*
 * Fills a fixed nginx configuration with the tree's path and the options and returns it as text.
 * The values go in unescaped, and nginxConfig does not check them: the two predicates tell a
 * caller beforehand whether a path or a server name can stand in the template. Each marker between
 * @ signs has its own replaceAll call, so a new marker in the template needs one too.
 */
#include "tools/publish/nginx_config.h"

namespace publish {

// The path stands between double quotes in the "root" line, where a quote would end it, a
// backslash would escape and a dollar sign would start a variable. Spaces pass because of the
// quotes. generic_string gives forward slashes on Windows, so an ordinary path there passes as
// well.
bool isNginxSafePath(const std::filesystem::path& tree) {
    return tree.generic_string().find_first_of("\"\\${};\r\n") == std::string::npos;
}

// The name stands without quotes, so a space would start a second name and a semicolon would end
// the directive. An empty name is refused since it would leave server_name without an argument.
// Wildcards such as "*.example.com" pass; a regular expression, which starts with "~", does not.
bool isNginxSafeServerName(const std::string& name) {
    return !name.empty() &&
           name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_*") ==
               std::string::npos;
}

namespace {

// Searching goes on behind the inserted value, so a value containing its own marker is not
// expanded again and the loop ends. marker must not be empty, as an empty one matches at every
// position.
void replaceAll(std::string& text, const std::string& marker, const std::string& value) {
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

}  // namespace

// Options that are unset fall back to defaults; one set to an empty string is inserted as it is,
// because value_or looks only at whether a value is present.
std::string nginxConfig(const std::filesystem::path& tree, const NginxOptions& options) {
    // A raw string, so the backslashes in the patterns reach nginx as written; the text must not
    // contain a closing parenthesis followed by a double quote, which would end it. The patterns
    // with {64} are quoted because nginx would otherwise read the brace as the start of a block.
    // The empty types blocks turn off the lookup by file extension, so default_type decides the
    // content type.
    std::string config = R"(# Serves a Brumewell update tree written by brumewell-publish.
# Include this file in nginx's http block. The port, the certificate chain and key for the
# host name(s) of the update service and the server name come from the --nginx-* options of
# brumewell-publish.

# The version check picks its file list by the product and branch parameters, exactly as
# the updater encodes them. Anything but the characters of that encoding is refused, so a
# parameter can never name a file outside the tree.
map $arg_product $brumewell_product {
    default "";
    "~^[A-Za-z0-9_-]+$" $arg_product;
}
map $arg_branch $brumewell_branch {
    default "";
    "~^[A-Za-z0-9._~%-]+$" $arg_branch;
}

server {
    listen @PORT@ ssl;
    listen [::]:@PORT@ ssl;
    server_name @NAME@;
    ssl_certificate "@CERTIFICATE@";
    ssl_certificate_key "@KEY@";

    root "@TREE@";
    gzip on;
    gzip_types application/json;

    # The lists change with every publish: a cache must ask again each time (and keep the
    # compressed and plain answers apart).
    location = /api/v1/update_servers_list.json {
        types { }
        default_type application/json;
        add_header Cache-Control "no-cache";
        add_header Vary "Accept-Encoding";
    }

    location = /updater/check_update.json {
        types { }
        default_type application/json;
        if ($brumewell_product = "") { return 404; }
        if ($brumewell_branch = "") { return 404; }
        add_header Cache-Control "no-cache";
        add_header Vary "Accept-Encoding";
        try_files /updater/check_update/$brumewell_product/$brumewell_branch.json =404;
    }

    # The list's detached signature, picked by the same parameters: raw bytes, never
    # compressed (it is 64 bytes) and asked again each time like its list.
    location = /updater/check_update.json.sig {
        types { }
        default_type application/octet-stream;
        gzip off;
        if ($brumewell_product = "") { return 404; }
        if ($brumewell_branch = "") { return 404; }
        add_header Cache-Control "no-cache";
        try_files /updater/check_update/$brumewell_product/$brumewell_branch.json.sig =404;
    }

    # The keys document names the valid list-signing keys; it changes when keys are signed,
    # so a cache asks again each time, like the lists. Every version stays under keys/.
    location = /updater/keys.json {
        types { }
        default_type application/json;
        add_header Cache-Control "no-cache";
        add_header Vary "Accept-Encoding";
    }
    location ~ "^/updater/keys/[0-9]+\.json$" {
        types { }
        default_type application/json;
        add_header Cache-Control "no-cache";
        add_header Vary "Accept-Encoding";
    }
    # Their root signatures: raw bytes, never compressed.
    location ~ "^/updater/keys(/[0-9]+)?\.json\.sig$" {
        types { }
        default_type application/octet-stream;
        gzip off;
        add_header Cache-Control "no-cache";
    }

    # A staged rollout's candidate lists, named by their SHA-256: a name never changes its
    # content. Their signatures are raw bytes.
    location ~ "^/updater/rollout/[0-9a-f]{64}\.json$" {
        types { }
        default_type application/json;
        add_header Cache-Control "public, max-age=31536000, immutable";
    }
    location ~ "^/updater/rollout/[0-9a-f]{64}\.json\.sig$" {
        types { }
        default_type application/octet-stream;
        gzip off;
        add_header Cache-Control "public, max-age=31536000, immutable";
    }

    # Stored by content: a name never changes its content, so caches may keep it.
    location /files/ {
        types { }
        default_type application/octet-stream;
        add_header Cache-Control "public, max-age=31536000, immutable";
    }

    # The updater times each mirror with a request for its base URL.
    location = / {
        default_type text/plain;
        return 200 "brumewell update service\n";
    }

    location / {
        return 404;
    }
}
)";
    // Uses the same generic_string form that isNginxSafePath examines, so the text checked is the
    // text inserted.
    replaceAll(config, "@TREE@", tree.generic_string());
    // The marker occurs in both listen lines, so IPv4 and IPv6 get the same port.
    replaceAll(config, "@PORT@", std::to_string(options.port.value_or(443)));
    // "_" is nginx's customary name that matches no real host; the block then answers requests
    // only as the default server of its port.
    replaceAll(config, "@NAME@", options.serverName.value_or("_"));
    // These paths are only text here; nginx opens the files itself when it loads the
    // configuration.
    replaceAll(config, "@CERTIFICATE@",
               options.certificate.value_or("/etc/nginx/brumewell/fullchain.pem"));
    replaceAll(config, "@KEY@", options.key.value_or("/etc/nginx/brumewell/privkey.pem"));
    return config;
}

}  // namespace publish
