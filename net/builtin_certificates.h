#pragma once
// The certificate authorities every TLS connection trusts, whatever the system offers.

#include <array>

namespace net {

// PEM texts, in the order they are added: DigiCert Global Root CA, DigiCert High Assurance EV
// Root CA, Baltimore CyberTrust Root, DigiCert SHA2 Secure Server CA (an intermediate of the
// first). Two of them have expired; keeping them is harmless.
const std::array<const char*, 4>& builtinCertificates();

}  // namespace net
