/*
 * Fills one static table from an included list and returns it by reference.
 */
#include "net/builtin_certificates.h"

namespace net {

const std::array<const char*, 4>& builtinCertificates() {
    static const std::array<const char*, 4> certificates = {
#include "net/builtin_certificates.inc"
    };
    return certificates;
}

}  // namespace net
