#pragma once
// The process-wide start and end of libcurl and its TLS library.

namespace net {

// Call once at start-up, before any other thread and any transfer. OpenSSL is started first
// with configuration loading off, so neither libcurl nor anything after it makes OpenSSL read
// an openssl.cnf (from its compiled-in folder or from OPENSSL_CONF): such a file could load
// engines or providers from disk or change what a handshake accepts. False when libcurl
// cannot start (logged).
bool initHttpLibrary();

// Call once at the end, after every transfer and handle is gone.
void cleanupHttpLibrary();

}  // namespace net
