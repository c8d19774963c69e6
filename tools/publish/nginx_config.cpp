#include "tools/publish/nginx_config.h"

namespace publish {

bool isNginxSafePath(const std::filesystem::path& tree) {
    return tree.generic_string().find_first_of("\"\\${};\r\n") == std::string::npos;
}

std::string nginxConfig(const std::filesystem::path& tree) {
    std::string config = R"(# Serves a Brumewell update tree written by brumewell-publish.
# Include this file in nginx's http block; put the certificate chain and key for the host
# name(s) of the update service at the two ssl_ paths below (or change them).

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
    listen 443 ssl;
    listen [::]:443 ssl;
    server_name _;
    ssl_certificate /etc/nginx/brumewell/fullchain.pem;
    ssl_certificate_key /etc/nginx/brumewell/privkey.pem;

    root "@TREE@";
    gzip on;
    gzip_types application/json;

    location = /api/v1/update_servers_list.json {
        types { }
        default_type application/json;
    }

    location = /updater/check_update.json {
        types { }
        default_type application/json;
        if ($brumewell_product = "") { return 404; }
        if ($brumewell_branch = "") { return 404; }
        try_files /updater/check_update/$brumewell_product/$brumewell_branch.json =404;
    }

    # Stored by content: a name never changes its content, so caches may keep it.
    location /files/ {
        types { }
        default_type application/octet-stream;
        expires max;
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
    const std::string marker = "@TREE@";
    config.replace(config.find(marker), marker.size(), tree.generic_string());
    return config;
}

}  // namespace publish
