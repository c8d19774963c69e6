#pragma once
// The certificate authorities every TLS context trusts, where the system's store is a CA file
// (every system but Windows): the system's bundle, the built-in authorities and the build's
// extra ones, read once per process into one store that every context shares. Reading a
// bundle of a few hundred certificates costs a connection milliseconds of CPU; mirrors probed
// all at once paid it once each, and sixty silent ones starved the good one's probe.
//
// Any thread: the store is built on first use and not changed after; OpenSSL locks its lookups.
// It lives until the process ends (the contexts hold references of their own).

#include <openssl/types.h>

namespace net {

// The shared store; null where the system's store is reached through libcurl's native CA
// option instead, or where it could not be built (then each context is filled as before).
X509_STORE* sharedTrustStore();

}  // namespace net
