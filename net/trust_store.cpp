/*
 * Fills one OpenSSL store from the system's file, then the compiled-in PEM texts, then the build's
 * extra file, and hands it out as a borrowed pointer that callers must not free.
 */
#include "net/trust_store.h"

#include <openssl/x509.h>

#include <memory>
#include <string>

#include "net/build_settings.h"
#include "net/builtin_certificates.h"
#include "net/ssl_context_callback.h"
#include "platform/tls_trust.h"

namespace net {
namespace {

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreFree>;

Store buildStore() {
    if (platform::tlsNeedsNativeCaOption())
        return nullptr;
    Store store(X509_STORE_new());
    if (!store)
        return nullptr;
    // A system without a bundle still trusts the built-in and the build's authorities.
    if (const std::string system = platform::systemCaFile(); !system.empty())
        X509_STORE_load_file(store.get(), system.c_str());
    for (const char* pemText : builtinCertificates())
        addCertificateToStore(store.get(), pemText);
    if (const std::string extra = extraCaFile(); !extra.empty())
        addCertificatesFromFileToStore(store.get(), extra);
    return store;
}

}  // namespace

X509_STORE* sharedTrustStore() {
    // Threads that arrive during the first call wait for its build. A null result is kept too, so
    // a build that failed is not tried again.
    static const Store store = buildStore();
    return store.get();
}

}  // namespace net
