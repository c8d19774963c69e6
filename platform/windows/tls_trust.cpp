#include "platform/tls_trust.h"

namespace platform {

// The Windows libcurl is built without a CA file or folder: the root store is its only source.
bool tlsNeedsNativeCaOption() {
    return true;
}

std::string systemCaFile() {
    return {};
}

}  // namespace platform
