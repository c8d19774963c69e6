// OpenSSL never reads a configuration file: one that would fail every handshake changes
// nothing. A program of its own, since OpenSSL settles this once per process at its start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "net/curl_helper.h"
#include "net/http_library.h"
#include "tests/support/dev_service.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Leaves no protocol version and no cipher: read, it ends every handshake.
constexpr const char* kFailingConfiguration =
    "openssl_conf = openssl_init\n"
    "[openssl_init]\n"
    "ssl_conf = ssl_section\n"
    "[ssl_section]\n"
    "system_default = system_default_section\n"
    "[system_default_section]\n"
    "MaxProtocol = SSLv3\n"
    "CipherString = eNULL\n"
    "Ciphersuites =\n";

TEST(TlsConfiguration, APlantedConfigurationChangesNoHandshake) {
    testing_support::TempFolder folder;
    const fs::path configuration = folder.path() / "openssl.cnf";
    std::ofstream(configuration) << kFailingConfiguration;
    const fs::path tree = folder.path() / "tree";
    fs::create_directories(tree / "files");
    std::ofstream(tree / "files/a.txt") << "hello";

    // OPENSSL_CONF names the file OpenSSL would load at its start; the dev service started
    // after this must not see it.
    setenv("OPENSSL_CONF", configuration.c_str(), 1);
    const bool started = net::initHttpLibrary();
    unsetenv("OPENSSL_CONF");
    ASSERT_TRUE(started);

    testing_support::DevService service(tree);
    ASSERT_TRUE(service.start());
    {
        CURLHelper client;
        EXPECT_TRUE(client.requestGET(service.url() + "/files/a.txt"))
            << curl_easy_strerror(client.lastResult());
        EXPECT_EQ(client.responseBody(), "hello");
    }
    net::cleanupHttpLibrary();
}

}  // namespace
