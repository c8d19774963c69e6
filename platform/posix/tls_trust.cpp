#include "platform/tls_trust.h"

#include <sys/stat.h>

namespace platform {

bool tlsNeedsNativeCaOption() {
    return false;
}

std::string systemCaFile() {
    // Where each family of distributions keeps its bundle, the most common first.
    static const char* const kPlaces[] = {
        "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo
        "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
        "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL
        "/etc/ssl/ca-bundle.pem",                             // openSUSE
        "/etc/pki/tls/cacert.pem",                            // OpenELEC
        "/etc/ssl/cert.pem",                                  // Alpine, Void
    };
    for (const char* place : kPlaces) {
        struct stat status {};
        if (stat(place, &status) == 0 && S_ISREG(status.st_mode))
            return place;
    }
    return {};
}

}  // namespace platform
