// One GET with the updater's HTTP client, for the trust tests that drive it under Wine:
//   tls_probe URL           exit 0 when the answer arrived, else 1; prints libcurl's result
//   tls_probe --openssldir  prints OpenSSL's compiled-in configuration folder

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "net/curl_helper.h"
#include "net/http_library.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tls_probe URL | --openssldir\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--openssldir") == 0) {
        std::printf("%s\n", OpenSSL_version(OPENSSL_DIR));
        return 0;
    }
    if (!net::initHttpLibrary())
        return 2;
    bool ok = false;
    {
        CURLHelper client;
        ok = client.requestGET(argv[1]);
        std::printf("curl result %d, status %ld\n", static_cast<int>(client.lastResult()),
                    client.lastHttpCode());
    }
    net::cleanupHttpLibrary();
    return ok ? 0 : 1;
}
