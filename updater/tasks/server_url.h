#pragma once
// One spelling per update server, so that a list naming a mirror several ways probes it once
// and the fallback is recognised among the listed servers.

#include <string>

namespace updater::tasks {

// The URL with its scheme and host in lower case, without the scheme's default port (443 for
// https, 80 for http) or an empty one, and without trailing slashes; "https://Mirror.EXAMPLE:443/"
// becomes "https://mirror.example". The path, the user part and anything that is not
// "scheme://authority..." are left as they are.
std::string normalizedServerUrl(const std::string& url);

}  // namespace updater::tasks
