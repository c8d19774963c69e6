/*
 * Supplies the certificates a TLS context verifies servers against. When there is a shared store,
 * SslContextCallback attaches it and is done; otherwise it adds the built-in PEM texts, and the
 * extra file when one is named, to the context's own store. Failures to read or add a certificate
 * are only printed, and the callback returns CURLE_OK either way.
 */
#include "net/ssl_context_callback.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <iostream>
#include <memory>
#include <string>

#include "net/build_settings.h"
#include "net/builtin_certificates.h"
#include "net/trust_store.h"

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// X509_STORE_add_cert takes its own reference, so the caller still frees its certificate.
void addToStore(X509_STORE* store, X509* certificate) {
    if (!X509_STORE_add_cert(store, certificate))
        std::cout << "error adding certificate\n";
}

}  // namespace

// Every certificate of a PEM file; test and demo builds trust their own authority this way.
void addCertificatesFromFileToStore(X509_STORE* store, const std::string& path) {
    const BioPtr file(BIO_new_file(path.c_str(), "r"));
    if (!file) {
        std::cout << "cannot read certificate file " << path << "\n";
        return;
    }
    int added = 0;
    // Each read goes on where the last one stopped; the first that yields no certificate, normally
    // at the end of the file, ends the loop.
    while (const X509Ptr certificate{PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr)}) {
        addToStore(store, certificate.get());
        ++added;
    }
    if (added == 0)
        std::cout << "PEM_read_bio_X509 failed...\n";
}

void addCertificate(void* sslContext, const char* pemText) {
    addCertificateToStore(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext)), pemText);
}

void addCertificateToStore(X509_STORE* store, const char* pemText) {
    // With -1 the length runs to the terminating NUL. The text is not copied, so pemText must stay
    // valid until the BIO is freed.
    const BioPtr memory(BIO_new_mem_buf(pemText, -1));
    const X509Ptr certificate(memory ? PEM_read_bio_X509(memory.get(), nullptr, nullptr, nullptr)
                                     : nullptr);
    if (!certificate) {
        std::cout << "PEM_read_bio_X509 failed...\n";
        return;
    }
    addToStore(store, certificate.get());
}

CURLcode SslContextCallback(CURL*, void* sslContext, void*) {
    SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
    if (X509_STORE* shared = net::sharedTrustStore()) {
        // Replaces the store the context had. set1 takes a reference for the context, so freeing
        // the context leaves the shared store alive.
        SSL_CTX_set1_cert_store(context, shared);
        return CURLE_OK;
    }
    for (const char* pemText : net::builtinCertificates())
        addCertificate(sslContext, pemText);
    if (const std::string extra = net::extraCaFile(); !extra.empty())
        addCertificatesFromFileToStore(SSL_CTX_get_cert_store(context), extra);
    return CURLE_OK;
}
