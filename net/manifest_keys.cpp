/*
 * Builds the key list from the included entries on first use.
 */
#include "net/manifest_keys.h"

namespace net {

const std::vector<std::string>& builtinManifestKeys() {
    static const std::vector<std::string> keys = {
#include "net/manifest_keys.inc"
    };
    return keys;
}

}  // namespace net
