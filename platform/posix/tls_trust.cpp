#include "platform/tls_trust.h"

namespace platform {

// The system's libcurl reads the system's CA file and folder by default.
bool tlsNeedsNativeCaOption() {
    return false;
}

}  // namespace platform
