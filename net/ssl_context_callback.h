#pragma once
// Gives each TLS context the authorities it trusts: the shared store (net/trust_store.h), or,
// where the system's store comes through libcurl's native CA option, the built-in authorities
// (and the build's extra ones) added to the context's own store.

#include <curl/curl.h>
#include <openssl/types.h>

#include <string>

// libcurl's CURLOPT_SSL_CTX_FUNCTION: runs on the transfer's thread each time libcurl creates
// a TLS context for a handle. Never fails the transfer; problems go to standard output and
// verification then fails for servers that needed the missing certificate.
CURLcode SslContextCallback(CURL* curl, void* sslContext, void* unused);

// Reads one PEM certificate from text and adds it to the context's store.
void addCertificate(void* sslContext, const char* pemText);

// The same for a store, and every certificate of a PEM file.
void addCertificateToStore(X509_STORE* store, const char* pemText);
void addCertificatesFromFileToStore(X509_STORE* store, const std::string& path);
