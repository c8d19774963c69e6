/*
 * Holds the keys and the root threshold compiled into the program; each key list is built once, at
 * its first call, and shared by reference.
 */
#include "net/manifest_keys.h"

namespace net {

const std::vector<std::string>& builtinManifestKeys() {
    static const std::vector<std::string> keys = {
#include "net/manifest_keys.inc"
    };
    return keys;
}

const std::vector<std::string>& builtinRootKeys() {
    static const std::vector<std::string> keys = {
#include "net/root_keys.inc"
    };
    return keys;
}

unsigned builtinRootThreshold() {
    return BRUMEWELL_ROOT_THRESHOLD;
}

}  // namespace net
