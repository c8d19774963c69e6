#pragma once
// Adds the built-in certificate authorities (and the build's extra ones) to each TLS context.

#include <curl/curl.h>

// libcurl's CURLOPT_SSL_CTX_FUNCTION: runs on the transfer's thread each time libcurl creates
// a TLS context for a handle. Never fails the transfer; problems go to standard output and
// verification then fails for servers that needed the missing certificate.
CURLcode SslContextCallback(CURL* curl, void* sslContext, void* unused);

// Reads one PEM certificate from text and adds it to the context's store.
void addCertificate(void* sslContext, const char* pemText);
